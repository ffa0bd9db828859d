/*
 * Carries one update from download to relaunch. install owns a temporary working folder and runs
 * download, the unpacking and a file check inside it, then replace stages a copy beside the
 * install folder, checks it, exchanges the two and checks again. If the install folder's parent is
 * not writable, the downloaded archive is saved for the user instead and install still ends with
 * an error. Failures travel as exceptions, and the working folder's destructor cleans up on the
 * way out.
 */
#include "Core/Updates/UpdateInstaller.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "Core/Cleanup/MoveLock.h"
#include "Core/Text/LocaleFormat.h"
#include "Core/Updates/UpdateError.h"
#include "Core/Updates/UpdateVerifier.h"
#include "Platform/Folder.h"
#include "Platform/Http/HTTPTransport.h"
#include "Platform/InstallLocation.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/StringTable.h"
#include "Platform/Trash/Trash.h"
#include "Platform/UniqueFd.h"
#include "Platform/Updates/InstallFolderPlacement.h"
#include "Platform/ThisProcess.h"
#include "Platform/Updates/Relaunch.h"
#include "Platform/Updates/UpdateFiles.h"
#include "Platform/Uuid.h"
#include "Platform/Storage/StandardFolders.h"

namespace vesk {
namespace {

// Created on first use and shared by the functions below.
const Log& log() {
  static const Log instance("updates");
  return instance;
}

// The working folder, listed with the cleanup engine from just after it is made until it is
// deleted again on every way out.
class WorkingFolder {
 public:
  // The random part of the name keeps two attempts from using the same folder. The folder is made
  // before it is registered, so the move lock never lists one that could not be created.
  WorkingFolder(const std::filesystem::path& temporary, MoveLock& moveLock)
      : path_(temporary / (std::string(UpdateInstaller::kWorkingPrefix) + Uuid::random().text())), moveLock_(moveLock) {
    UpdateFiles::makePrivateFolder(path_);
    moveLock_.registerUpdateFolder(path_);
  }
  ~WorkingFolder() {
    moveLock_.unregisterUpdateFolder(path_);
    UpdateFiles::removeTree(path_);
  }
  // A copy would unregister and delete the same folder a second time.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  MoveLock& moveLock_;
};

const char* describe(InstallTree::Problem problem) {
  switch (problem) {
    case InstallTree::Problem::programMissing: return "a program is missing";
    case InstallTree::Problem::programBroken: return "a program does not answer with the new version";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "a program does not answer with the new version";
}

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The English text of each failure; the status fills in "%lld".
const char* formatOf(UpdateInstaller::InstallError::Kind kind) {
  using Kind = UpdateInstaller::InstallError::Kind;
  switch (kind) {
    case Kind::notWritable:
      return "Vesk can't replace itself here; the update archive was saved in your Downloads folder. Unpack it "
             "over Vesk's install folder (for example with sudo) to install it.";
    case Kind::mountFailed: return "The update archive couldn't be opened.";
    case Kind::appMissing: return "The update archive doesn't contain Vesk.";
    case Kind::checkFailed: return "The new version didn't pass its check, so the current version was kept.";
    case Kind::downloadFailed: return "The update couldn't be downloaded: the server answered HTTP %lld.";
  }
  return "The update archive couldn't be opened.";
}

}  // namespace

// The English text is built here because what is noexcept and must return a pointer that lives as
// long as the error. The status is passed for each kind, but only the downloadFailed text has a
// place for it.
UpdateInstaller::InstallError::InstallError(Kind kind, long status)
    : kind_(kind), status_(status), english_(LocaleFormat::fill(formatOf(kind), {std::to_string(status)})) {}

const char* UpdateInstaller::InstallError::what() const noexcept { return english_.c_str(); }

std::string UpdateInstaller::InstallError::message() const {
  // The format is localized before the number goes in, so the lookup sees the "%lld" text and not
  // one that varies with the status.
  return LocaleFormat::fill(localized(formatOf(kind_)), {std::to_string(status_)});
}

UpdateInstaller::Dependencies UpdateInstaller::Dependencies::forThisMachine(
    std::shared_ptr<HTTPTransport> transport, std::function<void(const std::filesystem::path&)> reveal,
    std::shared_ptr<MoveLock> moveLock) {
  Dependencies deps;
  deps.transport = std::move(transport);
  deps.moveLock = std::move(moveLock);
  // May be empty, in which case install takes the manual path.
  deps.installFolder = InstallLocation::installFolder(InstallLocation::executable());
  deps.temporaryFolder = Paths::temporaryFolder();
  // Looked up when the manual path needs it, not when the dependencies are built.
  deps.downloadsFolder = [] { return StandardFolders::userFolder("DOWNLOAD", "Downloads"); };
  deps.reveal = std::move(reveal);
  deps.relaunch = [](pid_t pid, const std::filesystem::path& program) { Relaunch::start(pid, program); };
  deps.placement = InstallFolderPlacement::forThisMachine();
  // Size and time limits keep the defaults from the declaration.
  return deps;
}

UpdateInstaller::UpdateInstaller(Dependencies dependencies) : deps_(std::move(dependencies)) {}

// Accepts 1 to 64 characters: "1.4.2" gives "Vesk-1.4.2.tar.gz", while "../x" fails on its first
// character and "1/2" on the slash.
std::optional<std::string> UpdateInstaller::manualArchiveName(const std::string& version) {
  // The version comes from the signed manifest, but it still must not name another folder,
  // a hidden file or an option.
  if (version.empty() || version.size() > 64 || version.front() == '.' || version.front() == '-') return std::nullopt;
  for (unsigned char c : version)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != '+') return std::nullopt;
  return "Vesk-" + version + ".tar.gz";
}

void UpdateInstaller::install(const ReleaseManifest& manifest, std::stop_token stop) const {
  // Declared first so that it is destroyed last: the archive and the unpacked tree must outlive
  // the steps below, including the copy made for a manual install.
  const WorkingFolder working(deps_.temporaryFolder, *deps_.moveLock);
  const auto archive = download(manifest, working.path(), stop);

  // The parent is tested, not the install folder itself, because staging and the exchange both
  // work on entries of the parent. The test follows the download because the manual path needs the
  // checked archive.
  const bool writable = deps_.installFolder && UpdateFiles::isWritableFolder(deps_.installFolder->parent_path());
  if (!writable) {
    saveForManualInstall(manifest, archive);
    // Thrown even though the archive was saved, so the caller cannot take a normal return for an
    // installed update.
    throw InstallError(InstallError::Kind::notWritable);
  }

  const auto unpacked = working.path() / kUnpackedName;
  UpdateFiles::makePrivateFolder(unpacked);
  try {
    UpdateArchive::unpack(archive, unpacked, deps_.limits, stop);
  } catch (const UpdateArchive::Refused& refusal) {
    log().error(std::string("Update archive refused: ") + refusal.what());
    throw InstallError(InstallError::Kind::mountFailed);
  }
  // The programs run only from the copy beside the install folder: $TMPDIR may be noexec.
  if (const auto problem = deps_.placement->checkFiles(unpacked)) {
    throw InstallError(*problem == InstallTree::Problem::programMissing ? InstallError::Kind::appMissing
                                                                        : InstallError::Kind::checkFailed);
  }
  replace(manifest, unpacked, stop);
}

std::filesystem::path UpdateInstaller::download(const ReleaseManifest& manifest, const std::filesystem::path& folder,
                                                std::stop_token stop) const {
  const auto file = folder / kArchiveName;
  // The file is created before the request is sent, and the transport writes to this descriptor,
  // so a name that cannot be created fails without network traffic.
  UniqueFd out = UpdateFiles::createExclusive(file);
  Http::Request request;
  request.url = manifest.downloadURL;
  request.timeout = deps_.downloadTimeLimit;
  request.maxResponseBytes = deps_.maxDownloadBytes;
  request.followRedirects = true;  // carries no credential; the digest authenticates the bytes
  const auto response = deps_.transport->download(request, out.get(), stop);
  // Tested before the digest; otherwise a server's error page would be reported as a damaged
  // update.
  if (response.status != 200) throw InstallError(InstallError::Kind::downloadFailed, response.status);
  // Closes the descriptor before the file is read back by path for its digest.
  out.reset();
  // The manifest may spell its digest in capitals, so that side is lowered before the comparison.
  if (UpdateVerifier::sha256(file) != lowercase(manifest.sha256))
    throw UpdateError(UpdateError::Kind::checksumMismatch);
  return file;
}

void UpdateInstaller::saveForManualInstall(const ReleaseManifest& manifest, const std::filesystem::path& archive) const {
  const auto name = manualArchiveName(manifest.version);
  // Nothing is written to Downloads when the version gives no usable file name.
  if (!name) throw UpdateError(UpdateError::Kind::malformed);
  const auto downloads = deps_.downloadsFolder();
  UpdateFiles::saveCopy(archive, downloads, *name);
  // Showing the file is optional; an empty function skips it.
  if (deps_.reveal) deps_.reveal(downloads / *name);
}

void UpdateInstaller::replace(const ReleaseManifest& manifest, const std::filesystem::path& unpacked,
                              std::stop_token stop) const {
  const auto& folder = *deps_.installFolder;
  // For an install folder "lib/vesk" this is "lib/.vesk-update". Being siblings, the two can trade
  // places within one parent folder.
  const auto staged = folder.parent_path() / kStagedName;
  const UpdatePlacement& placement = *deps_.placement;
  placement.stage(unpacked, staged, folder);
  // An incomplete copy or a program of another version; the next attempt removes it.
  if (const auto problem = placement.check(staged, manifest.version, deps_.programTimeLimit, stop)) {
    log().error(std::string("The staged update failed its check: ") + describe(*problem));
    throw InstallError(InstallError::Kind::checkFailed);
  }

  // Afterwards the install folder holds the new version and the staged name holds the old one,
  // which is what makes the undo below possible.
  placement.exchange(folder, staged);
  // The install folder must now run as the new version; otherwise the old one comes back.
  if (const auto problem = placement.check(folder, manifest.version, deps_.programTimeLimit, stop)) {
    log().error(std::string("The installed update failed its check, undoing the exchange: ") + describe(*problem));
    // The same call with the same arguments swaps the two back, leaving the rejected version under
    // the staged name.
    placement.exchange(folder, staged);
    throw InstallError(InstallError::Kind::checkFailed);
  }
  log().info("Installed update " + manifest.version);

  // The relaunched app retires this session's old widget host on the new build's first start.
  try {
    // Passes this process's id because the relaunch waits for it to end, so the new version starts
    // only after the caller has made the application quit.
    deps_.relaunch(ThisProcess::id(), folder / "bin" / "vesk");
  } catch (const std::exception& error) {
    // Logged and not rethrown: the new version is already in place, so install still counts as
    // done.
    log().error(std::string("Could not start the relaunch: ") + error.what());
  }
}

// The same path that replace stages to; the exchange is what puts the old version there.
std::filesystem::path UpdateInstaller::previousFolder(const std::filesystem::path& installFolder) {
  return installFolder.parent_path() / kStagedName;
}

// Returns false when the parent cannot be opened, the entry is absent or it is not a folder. Call
// it only once the new version runs, since until then this copy may still be in use.
bool UpdateInstaller::retirePrevious(const std::filesystem::path& installFolder, Trash& trash) {
  auto parent = Folder::open(installFolder.parent_path());
  if (!parent) return false;
  const auto status = parent->entryStatus(kStagedName);
  if (!status || !S_ISDIR(status->st_mode)) return false;
  // Device and inode identify the very folder examined above, and the parent's descriptor refers
  // to the same opened parent even if its path changes meanwhile.
  trash.moveToTrash(parent->fd(), kStagedName, previousFolder(installFolder),
                    {static_cast<std::uint64_t>(status->st_dev), static_cast<std::uint64_t>(status->st_ino)});
  return true;
}

}  // namespace vesk
