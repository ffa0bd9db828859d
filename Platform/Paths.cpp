/*
 * Works out the program's folders from environment variables and wraps common file system calls.
 * The data, config, cache and state folders share xdg, which falls back to home, and the container
 * and defaults paths are built on them. Variables are read at each call, so a changed HOME or XDG
 * variable moves later results. Creating a private folder reports failure by throwing, while the
 * checks further down answer false or none.
 */
#include "Platform/Paths.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#ifdef VESK_STATIC_PROGRAM
#include "Platform/PasswdFile.h"
#else
#include <pwd.h>
#endif

namespace vesk::Paths {
namespace fs = std::filesystem;

namespace {
fs::path xdg(const char* variable, const char* fallback) {
  // The XDG spec says relative values are invalid and must be ignored.
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  return home() / fallback;
}
}  // namespace

// An unset, empty or relative HOME is passed over in favour of the user database, and "/" is the
// last resort, so the result is never empty for lack of HOME.
fs::path home() {
  if (const char* value = std::getenv("HOME"); value && value[0] == '/') return value;
#ifdef VESK_STATIC_PROGRAM
  // getpwuid would load the name service modules, which a static program must not.
  if (auto dir = PasswdFile::homeOf(getuid())) return *dir;
#else
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
#endif
  return "/";
}

fs::path dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }
fs::path configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
fs::path cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }
fs::path stateHome() { return xdg("XDG_STATE_HOME", ".local/state"); }

fs::path temporaryFolder() {
  if (const char* value = std::getenv("TMPDIR"); value && value[0] == '/') return value;
  return "/tmp";
}

std::string searchPath() {
  const char* value = std::getenv("PATH");
  return value ? value : "";
}

fs::path sharedContainerPath() { return dataHome() / kContainerName; }

// Unlike sharedContainerPath, which just builds the name, this touches the disk and can throw.
fs::path sharedContainer() {
  fs::path dir = sharedContainerPath();
  createPrivateDirectory(dir, 0700);
  return dir;
}

fs::path sharedDefaultsFile() { return sharedContainerPath() / "defaults.json"; }
fs::path appDefaultsFile() { return configHome() / kBundleId / "defaults.json"; }
fs::path applicationSupport(const std::string& name) { return dataHome() / name; }

// Parent folders made on the way keep the mode the umask leaves them; just the last folder is
// brought to `mode`.
void createPrivateDirectory(const fs::path& dir, mode_t mode) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw fs::filesystem_error("cannot create folder", dir, error);
  struct stat info{};
  // lstat does not follow links, so a symbolic link at this path is refused even when it leads to
  // a folder.
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw fs::filesystem_error("not a folder", dir, std::make_error_code(std::errc::not_a_directory));
  }
  // The mask includes the setuid, setgid and sticky bits. With a umask of 022 a new folder starts
  // as 0755, differs from 0700 and is changed; one that already matches needs no chmod.
  if ((info.st_mode & 07777) != mode && chmod(dir.c_str(), mode) != 0) {
    throw fs::filesystem_error("cannot set folder mode", dir, std::error_code(errno, std::generic_category()));
  }
}

std::optional<std::filesystem::path> openedPath(const std::filesystem::path& path) {
  // O_PATH gets a handle without opening the file for reading, so it needs no read permission on
  // it and does not wait on a FIFO.
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char target[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(self.c_str(), target, sizeof target);
  ::close(fd);
  // readlink cuts a long target without an error, so a completely filled buffer is treated as a
  // failure. Targets that are not paths, such as "pipe:[123]", fail the slash test.
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof target || target[0] != '/') return std::nullopt;
  return std::filesystem::path(std::string(target, static_cast<std::size_t>(length)));
}

bool exists(const std::filesystem::path& path) {
  // stat follows links, so a dangling link counts as not existing, as does a path that cannot be
  // examined.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void removeIfPresent(const std::filesystem::path& path) noexcept {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

bool isExecutableFile(const std::filesystem::path& path) {
  struct stat info {};
  // The regular file test is needed because X_OK on a folder means permission to search it.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path resolved(const std::filesystem::path& path) { return weaklyCanonical(path).value_or(path); }

std::optional<std::filesystem::path> weaklyCanonical(const std::filesystem::path& path) {
  std::error_code error;
  // The part of the path that exists has its links resolved and the remainder is only normalised,
  // so a file not yet created still gets an answer; canonical below gives none for it.
  auto real = std::filesystem::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

std::optional<std::filesystem::path> canonical(const std::filesystem::path& path) {
  std::error_code error;
  auto real = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

}  // namespace vesk::Paths
