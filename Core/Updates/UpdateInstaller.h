#pragma once
#include <sys/types.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Core/Updates/ReleaseManifest.h"
#include "Platform/Updates/UpdateArchive.h"

namespace vesk {

class MoveLock;
class HTTPTransport;
class Trash;
class UpdatePlacement;

// Turns a verified manifest into the new version in place: downloads the update archive into
// a private working folder, checks its digest against the signed manifest, unpacks it, checks
// the programs in it, copies it beside the install folder, checks the copy, swaps the two in
// one step and starts the relaunch. An install folder whose parent cannot be written takes the
// manual path instead: the archive is saved in Downloads and shown. Qt-free; runs on a worker,
// never on the main thread. The caller keeps two installations from overlapping.
class UpdateInstaller {
 public:
  // The installer's own failures. Compares by case.
  class InstallError : public std::exception {
   public:
    enum class Kind {
      notWritable,  // the manual path was taken
      mountFailed,  // the archive could not be unpacked (refused or damaged)
      appMissing,   // the archive lacks one of the programs
      // The new version did not pass its check: a program that is not a runnable file, an
      // incomplete copy, a program that answers with another version, or an install folder that
      // does not run as the new version after the exchange, which was then undone. The archive
      // itself is authentic (its digest is signed): none of these is tampering.
      checkFailed,
      // The download was answered with `status()` instead of 200.
      downloadFailed,
    };
    explicit InstallError(Kind kind, long status = 0);
    Kind kind() const { return kind_; }
    long status() const { return status_; }
    std::string message() const;  // localized
    const char* what() const noexcept override;  // the English text
    bool operator==(const InstallError& other) const { return kind_ == other.kind_ && status_ == other.status_; }

   private:
    Kind kind_;
    long status_;
    std::string english_;
  };

  static constexpr const char* kWorkingPrefix = "vesk-update-";
  static constexpr const char* kArchiveName = "Vesk.tar.gz";
  static constexpr const char* kUnpackedName = "Vesk";
  static constexpr const char* kStagedName = ".vesk-update";  // beside the install folder

  struct Dependencies {
    std::shared_ptr<HTTPTransport> transport;
    // Lists the working folder while it lives, so the cleanup leaves it alone.
    std::shared_ptr<MoveLock> moveLock;
    // The running install folder ($PREFIX/lib/vesk); none when Vesk does not run from one.
    std::optional<std::filesystem::path> installFolder;
    std::filesystem::path temporaryFolder;  // $TMPDIR
    std::function<std::filesystem::path()> downloadsFolder;
    std::function<void(const std::filesystem::path&)> reveal;  // shows a file in the file manager
    // Starts the relaunch: waits for process `pid` to end, then runs `program`. May throw.
    std::function<void(pid_t pid, const std::filesystem::path& program)> relaunch;
    // The copy beside the install folder, the checks of a tree and the exchange; required.
    std::shared_ptr<const UpdatePlacement> placement;
    UpdateArchive::Limits limits;
    std::size_t maxDownloadBytes = std::size_t{512} << 20;
    std::chrono::milliseconds downloadTimeLimit{std::chrono::minutes(15)};
    std::chrono::milliseconds programTimeLimit{std::chrono::seconds(20)};  // each "--version"

    // This machine's: the executable's install folder, $TMPDIR, the XDG download folder, the
    // relaunch script, /proc, the install folder's placement.
    static Dependencies forThisMachine(std::shared_ptr<HTTPTransport> transport,
                                       std::function<void(const std::filesystem::path&)> reveal,
                                       std::shared_ptr<MoveLock> moveLock);
  };

  explicit UpdateInstaller(Dependencies dependencies);

  // Returns once the new version is in place and the relaunch has been started (or could not
  // be: the new version then runs at the next start); the caller then asks the application to
  // quit. Throws InstallError (a download not answered with 200 among them), UpdateError (a
  // digest that differs) or the platform's error of the failing step. Every way out removes the working
  // folder and its entry among the move lock's update folders; every failure but one in undoing the
  // exchange leaves the running version in the install folder.
  void install(const ReleaseManifest& manifest, std::stop_token stop = {}) const;

  // "Vesk-<version>.tar.gz", or none when the version could name anything but a plain file.
  static std::optional<std::string> manualArchiveName(const std::string& version);

  // After an update the old version stays beside the install folder under kStagedName until
  // the new one runs: this is where it is (its widget host still runs from there).
  static std::filesystem::path previousFolder(const std::filesystem::path& installFolder);

  // Moves that previous version to `trash` once the new one runs. Returns whether there was
  // one. Throws Trash::Error when it cannot go.
  static bool retirePrevious(const std::filesystem::path& installFolder, Trash& trash);

 private:
  std::filesystem::path download(const ReleaseManifest& manifest, const std::filesystem::path& folder,
                                 std::stop_token stop) const;
  void saveForManualInstall(const ReleaseManifest& manifest, const std::filesystem::path& archive) const;
  void replace(const ReleaseManifest& manifest, const std::filesystem::path& unpacked, std::stop_token stop) const;

  Dependencies deps_;
};

}  // namespace vesk
