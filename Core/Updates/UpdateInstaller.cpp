#include "Core/Updates/UpdateInstaller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "Core/Cleanup/CleanupActivity.h"
#include "Core/Updates/UpdateError.h"
#include "Core/Updates/UpdateVerifier.h"
#include "Platform/Folder.h"
#include "Platform/Http/HTTPTransport.h"
#include "Platform/InstallLocation.h"
#include "Platform/Log.h"
#include "Platform/StringTable.h"
#include "Platform/Trash/Trash.h"
#include "Platform/UniqueFd.h"
#include "Platform/Updates/FolderSwap.h"
#include "Platform/Updates/InstallTree.h"
#include "Platform/Updates/Relaunch.h"
#include "Platform/Uuid.h"
#include "Platform/Storage/StandardFolders.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("updates");
  return instance;
}

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The working folder, listed with the cleanup engine from just after it is made until it is
// deleted again on every way out.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& temporary)
      : path_(temporary / (std::string(UpdateInstaller::kWorkingPrefix) + Uuid::random().text())) {
    if (::mkdir(path_.c_str(), 0700) != 0) fail(errno, path_.string());
    CleanupActivity::registerUpdateFolder(path_);
  }
  ~WorkingFolder() {
    CleanupActivity::unregisterUpdateFolder(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

void throwFor(InstallTree::Problem problem) {
  using Kind = UpdateInstaller::InstallError::Kind;
  throw UpdateInstaller::InstallError(problem == InstallTree::Problem::programMissing ? Kind::appMissing
                                                                                       : Kind::signatureInvalid);
}

}  // namespace

const char* UpdateInstaller::InstallError::what() const noexcept {
  switch (kind_) {
    case Kind::notWritable:
      return "Vesk can't replace itself here; the update archive was saved in your Downloads folder. Unpack it "
             "over Vesk's install folder (for example with sudo) to install it.";
    case Kind::mountFailed: return "The update archive couldn't be opened.";
    case Kind::appMissing: return "The update archive doesn't contain Vesk.";
    case Kind::signatureInvalid: return "The update isn't signed by the Vesk developer.";
  }
  return "The update archive couldn't be opened.";
}

std::string UpdateInstaller::InstallError::message() const { return localized(what()); }

UpdateInstaller::Dependencies UpdateInstaller::Dependencies::forThisMachine(
    std::shared_ptr<HTTPTransport> transport, std::function<void(const std::filesystem::path&)> reveal) {
  Dependencies deps;
  deps.transport = std::move(transport);
  deps.installFolder = InstallLocation::installFolder(InstallLocation::executable());
  const char* temporary = std::getenv("TMPDIR");
  deps.temporaryFolder = temporary && *temporary == '/' ? temporary : "/tmp";
  deps.downloadsFolder = [] { return StandardFolders::userFolder("DOWNLOAD", "Downloads"); };
  deps.reveal = std::move(reveal);
  deps.relaunch = [](pid_t pid, const std::filesystem::path& program) { Relaunch::start(pid, program); };
  return deps;
}

UpdateInstaller::UpdateInstaller(Dependencies dependencies) : deps_(std::move(dependencies)) {}

std::optional<std::string> UpdateInstaller::manualArchiveName(const std::string& version) {
  // The version comes from the signed manifest, but it still must not name another folder,
  // a hidden file or an option.
  if (version.empty() || version.size() > 64 || version.front() == '.' || version.front() == '-') return std::nullopt;
  for (unsigned char c : version)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != '+') return std::nullopt;
  return "Vesk-" + version + ".tar.gz";
}

void UpdateInstaller::install(const ReleaseManifest& manifest, std::stop_token stop) const {
  const WorkingFolder working(deps_.temporaryFolder);
  const auto archive = download(manifest, working.path(), stop);

  const bool writable = deps_.installFolder && ::access(deps_.installFolder->parent_path().c_str(), W_OK) == 0;
  if (!writable) {
    saveForManualInstall(manifest, archive);
    throw InstallError(InstallError::Kind::notWritable);
  }

  const auto unpacked = working.path() / kUnpackedName;
  if (::mkdir(unpacked.c_str(), 0700) != 0) fail(errno, unpacked.string());
  try {
    UpdateArchive::unpack(archive, unpacked, deps_.limits, stop);
  } catch (const UpdateArchive::Refused& refusal) {
    log().error(std::string("Update archive refused: ") + refusal.what());
    throw InstallError(InstallError::Kind::mountFailed);
  }
  // The programs run only from the copy beside the install folder: $TMPDIR may be noexec.
  if (const auto problem = InstallTree::checkFiles(unpacked)) throwFor(*problem);
  replace(manifest, unpacked, stop);
}

std::filesystem::path UpdateInstaller::download(const ReleaseManifest& manifest, const std::filesystem::path& folder,
                                                std::stop_token stop) const {
  const auto file = folder / kArchiveName;
  UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) fail(errno, file.string());
  Http::Request request;
  request.url = manifest.downloadURL;
  request.timeout = deps_.downloadTimeLimit;
  request.maxResponseBytes = deps_.maxDownloadBytes;
  request.followRedirects = true;  // carries no credential; the digest authenticates the bytes
  const auto response = deps_.transport->download(request, out.get(), stop);
  if (response.status != 200) throw UpdateError(UpdateError::Kind::malformed);
  out.reset();
  if (UpdateVerifier::sha256(file) != lowercase(manifest.sha256))
    throw UpdateError(UpdateError::Kind::checksumMismatch);
  return file;
}

void UpdateInstaller::saveForManualInstall(const ReleaseManifest& manifest, const std::filesystem::path& archive) const {
  const auto name = manualArchiveName(manifest.version);
  if (!name) throw UpdateError(UpdateError::Kind::malformed);
  const auto downloads = deps_.downloadsFolder();
  std::filesystem::create_directories(downloads);
  // Written beside the target and renamed over it: an earlier archive of that name is
  // replaced, anything else there (a folder, say) makes the rename fail and stays.
  std::string temporary = (downloads / ("." + *name + ".XXXXXX")).string();
  UniqueFd out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!out) fail(errno, downloads.string());
  try {
    out.reset();
    std::filesystem::copy_file(archive, temporary, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(temporary, std::filesystem::perms(0644));
    std::filesystem::rename(temporary, downloads / *name);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
  if (deps_.reveal) deps_.reveal(downloads / *name);
}

void UpdateInstaller::replace(const ReleaseManifest& manifest, const std::filesystem::path& unpacked,
                              std::stop_token stop) const {
  const auto& folder = *deps_.installFolder;
  const auto parent = folder.parent_path();
  const auto staged = parent / kStagedName;
  std::error_code ignored;
  std::filesystem::remove_all(staged, ignored);  // left by an earlier attempt or update
  InstallTree::copy(unpacked, staged);
  // The unpacked root is the private working folder's; the install folder keeps its own mode.
  std::filesystem::permissions(staged, std::filesystem::status(folder).permissions());
  // An incomplete copy or a program that is not the signed version; the next attempt removes it.
  if (const auto problem = InstallTree::check(staged, manifest.version, deps_.programTimeLimit, stop))
    throwFor(*problem);

  FolderSwap::exchange(parent, folder.filename().string(), kStagedName);
  // The install folder must now run as the new version; otherwise the old one comes back.
  if (InstallTree::check(folder, manifest.version, deps_.programTimeLimit, stop)) {
    FolderSwap::exchange(parent, folder.filename().string(), kStagedName);
    throw InstallError(InstallError::Kind::signatureInvalid);
  }
  log().info("Installed update " + manifest.version);

  // The relaunched app retires this session's old widget host on the new build's first start.
  try {
    deps_.relaunch(::getpid(), folder / "bin" / "vesk");
  } catch (const std::exception& error) {
    log().error(std::string("Could not start the relaunch: ") + error.what());
  }
}

std::filesystem::path UpdateInstaller::previousFolder(const std::filesystem::path& installFolder) {
  return installFolder.parent_path() / kStagedName;
}

bool UpdateInstaller::retirePrevious(const std::filesystem::path& installFolder, Trash& trash) {
  auto parent = Folder::open(installFolder.parent_path());
  if (!parent) return false;
  const auto status = parent->entryStatus(kStagedName);
  if (!status || !S_ISDIR(status->st_mode)) return false;
  trash.moveToTrash(parent->fd(), kStagedName, previousFolder(installFolder),
                    {static_cast<std::uint64_t>(status->st_dev), static_cast<std::uint64_t>(status->st_ino)});
  return true;
}

}  // namespace vesk
