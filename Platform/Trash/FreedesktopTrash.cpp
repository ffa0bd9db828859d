#include "Platform/Trash/FreedesktopTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Paths.h"
#include "Platform/UniqueFd.h"

namespace vesk {
namespace {

using Error = FreedesktopTrash::Error;

[[noreturn]] void fail(const std::string& what, int error = 0) {
  throw Error(error ? what + ": " + std::strerror(error) : what);
}

// A folder of the Trash: created 0700 when absent, opened without following a link, and
// accepted only when it is a folder of ours that nobody else may enter.
UniqueFd trashFolder(int parent, const char* name) {
  if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) fail(std::string("cannot create ") + name, errno);
  UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) fail(std::string("cannot open ") + name, errno);
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) fail(std::string("cannot examine ") + name, errno);
  if (st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0) fail(std::string(name) + " is not private to this user");
  return folder;
}

std::string deletionDate(Dates::Date date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

// A trash directory held open: its files/ and info/ folders, the prefix its Path values are
// relative to (empty for the home trash, which records absolute paths).
struct Bin {
  UniqueFd files;
  UniqueFd info;
  std::filesystem::path topdir;
  dev_t device = 0;
};

Bin openBin(UniqueFd parent, const char* name, std::filesystem::path topdir) {
  const UniqueFd trash = trashFolder(parent.get(), name);
  Bin bin{trashFolder(trash.get(), "files"), trashFolder(trash.get(), "info"), std::move(topdir), 0};
  struct stat st {};
  if (::fstat(bin.files.get(), &st) != 0) fail("cannot examine the Trash", errno);
  bin.device = st.st_dev;
  return bin;
}

// Opens a folder from "/" without following any link on the way; volumes may change on the way.
UniqueFd openAnchored(const std::filesystem::path& path) {
  try {
    return CleanupFiles::openDirectory(path, path);
  } catch (const CleanupError& error) {
    fail("the Trash location " + path.string() + " cannot be used: " + error.what());
  }
}

// The top of the file system holding `folder`: its highest ancestor on the same device.
std::filesystem::path topDirectory(std::filesystem::path folder, dev_t device) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || st.st_dev != device) fail("the item's folder moved");
  while (folder.has_relative_path()) {
    const auto up = folder.parent_path();
    if (::lstat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    folder = up;
  }
  return folder;
}

std::string candidateName(const std::string& name, int attempt) {
  if (attempt == 1) return name;
  const auto dot = name.find('.', 1);
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  return stem + "." + std::to_string(attempt) + extension;
}

}  // namespace

FreedesktopTrash::FreedesktopTrash(std::filesystem::path dataHome) : dataHome_(std::move(dataHome)) {}

FreedesktopTrash FreedesktopTrash::forThisUser() { return FreedesktopTrash(Paths::dataHome()); }

std::string FreedesktopTrash::encodePath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (const unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      result.push_back(static_cast<char>(c));
    } else {
      result.push_back('%');
      result.push_back(kHex[c >> 4]);
      result.push_back(kHex[c & 0x0F]);
    }
  }
  return result;
}

std::filesystem::path FreedesktopTrash::moveToTrash(int directory, const std::string& name,
                                                    const std::filesystem::path& originalPath,
                                                    Dates::Date deletedAt) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    fail("not an entry name");
  if (!originalPath.is_absolute()) fail("the original location is not absolute");
  struct stat item {};
  if (::fstatat(directory, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) fail("cannot examine the item", errno);

  // The home trash when it shares the item's file system, else the trash at the top of the
  // item's own file system.
  std::error_code resolveError;
  std::filesystem::create_directories(dataHome_, resolveError);
  const auto dataHome = std::filesystem::canonical(dataHome_, resolveError);
  // Without a usable home trash nothing is moved, even to another trash on the same volume.
  if (resolveError) fail("the data folder cannot be used", resolveError.value());
  std::optional<Bin> bin;
  Bin home = openBin(openAnchored(dataHome), "Trash", {});
  if (home.device == item.st_dev) bin = std::move(home);
  if (!bin) {
    const auto topdir = topDirectory(originalPath.parent_path(), item.st_dev);
    const std::string trashName = ".Trash-" + std::to_string(::geteuid());
    bin = openBin(openAnchored(topdir), trashName.c_str(), topdir);
    if (bin->device != item.st_dev) fail("no Trash on this file system");
  }

  const std::string recorded =
      bin->topdir.empty() ? originalPath.string() : originalPath.lexically_relative(bin->topdir).string();
  if (recorded.empty() || recorded.starts_with("..")) fail("the item lies outside its Trash's file system");
  const std::string info = "[Trash Info]\nPath=" + encodePath(recorded) + "\nDeletionDate=" + deletionDate(deletedAt) + "\n";

  const std::string base = originalPath.filename().string().empty() ? name : originalPath.filename().string();
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string trashed = candidateName(base, attempt);
    const std::string infoName = trashed + ".trashinfo";
    UniqueFd infoFile(::openat(bin->info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!infoFile) {
      if (errno == EEXIST) continue;
      fail("cannot record the item in the Trash", errno);
    }
    if (!writeAll(infoFile.get(), info)) {
      const int error = errno;
      ::unlinkat(bin->info.get(), infoName.c_str(), 0);
      fail("cannot record the item in the Trash", error);
    }
    infoFile.reset();
    if (::renameat2(directory, name.c_str(), bin->files.get(), trashed.c_str(), RENAME_NOREPLACE) == 0)
      return (bin->topdir.empty() ? dataHome / "Trash" : bin->topdir / (".Trash-" + std::to_string(::geteuid()))) /
             "files" / trashed;
    const int error = errno;
    ::unlinkat(bin->info.get(), infoName.c_str(), 0);
    if (error == EEXIST) continue;
    if (error == EINVAL) fail("this file system cannot move without replacing; the item was kept");
    fail("cannot move the item to the Trash", error);
  }
  fail("no free name in the Trash");
}

}  // namespace vesk
