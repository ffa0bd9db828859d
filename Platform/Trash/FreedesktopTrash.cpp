#include "Platform/Trash/FreedesktopTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/SystemError.h"
#include "Platform/UniqueFd.h"
#include "Platform/Url.h"

namespace vesk {
namespace {

using Error = Trash::Error;

constexpr std::string_view kInfoSuffix = ".trashinfo";
// An extension longer than this is part of the name when a name is shortened.
constexpr std::size_t kLongestExtension = 32;

[[noreturn]] void fail(const std::string& what, int error = 0) {
  throw Error(error ? what + ": " + systemError(error) : what, error);
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

CleanupIdentity identityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A folder of the Trash, opened without following a link; `subject` names it in refusals. A
// missing one is made 0700 when `create`, else gives no descriptor. Safety needs a real folder
// of this user that nobody else may write to, nothing more: the freedesktop layout does not ask
// for 0700, and trash-cli leaves 0755 folders.
UniqueFd trashFolder(int parent, const std::string& name, const std::string& subject, bool create) {
  if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) fail(subject + " cannot be made", errno);
  UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    const int error = errno;
    if (error == ENOENT && !create) return folder;
    struct stat entry {};
    if (::fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
      fail(subject + " is a link");
    if (error == ENOTDIR) fail(subject + " is not a folder");
    fail(subject + " cannot be opened", error);
  }
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) fail(subject + " cannot be examined", errno);
  if (st.st_uid != ::geteuid())
    fail(subject + " belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
         std::to_string(::geteuid()) + ")");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    fail(subject + " may be written by other users (mode " + octal(st.st_mode) + ")");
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

// Writes and syncs all of `text`; the errno of the failed call, or 0.
int writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    written += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// A trash directory held open: its files/ and info/ folders, where it lies, the prefix its Path
// values are relative to (empty for the home trash, which records absolute paths), and how
// refusals name it.
struct Bin {
  UniqueFd files;
  UniqueFd info;
  std::filesystem::path location;
  std::filesystem::path topdir;
  std::string label;
  dev_t device = 0;
};

const std::string kHomeLabel = "home trash";

Bin openBin(int parent, const std::string& name, std::filesystem::path location, std::filesystem::path topdir,
            std::string label) {
  const UniqueFd trash = trashFolder(parent, name, label + " folder " + name, true);
  Bin bin{trashFolder(trash.get(), "files", label + " folder " + name + "/files", true),
          trashFolder(trash.get(), "info", label + " folder " + name + "/info", true),
          std::move(location),
          std::move(topdir),
          std::move(label),
          0};
  struct stat st {};
  if (::fstat(bin.files.get(), &st) != 0) fail(bin.label + ": files cannot be examined", errno);
  bin.device = st.st_dev;
  return bin;
}

// Opens a folder from "/" without following any link on the way; volumes may change on the way.
UniqueFd openAnchored(const std::filesystem::path& path) {
  try {
    return CleanupFiles::openDirectory(path, path);
  } catch (const CleanupError& error) {
    fail("the Trash location " + Log::secret(path.string()) + " cannot be used: " + error.what());
  }
}

// $XDG_DATA_HOME with links resolved; nothing when it does not exist.
std::optional<std::filesystem::path> existingDataHome(const std::filesystem::path& dataHome) {
  std::error_code error;
  const auto resolved = std::filesystem::canonical(dataHome, error);
  if (error == std::errc::no_such_file_or_directory) return std::nullopt;
  if (error) fail("the data folder cannot be used", error.value());
  return resolved;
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

// The longest name both Trash folders take.
std::size_t nameLimit(const Bin& bin) {
  long limit = 255;
  for (const int folder : {bin.files.get(), bin.info.get()}) {
    const long max = ::fpathconf(folder, _PC_NAME_MAX);
    if (max > 0) limit = std::min(limit, max);
  }
  return static_cast<std::size_t>(limit);
}

// `text` cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cutAtCharacter(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The rename took whatever was at the name then. Anything but the checked item goes back where
// it came from, with its record, so a swapped-in entry is never reported as the item trashed.
void verifyArrival(const Bin& bin, const std::string& trashed, const std::string& infoName, int directory,
                   const std::string& name, const CleanupIdentity& expected) {
  struct stat arrived {};
  if (::fstatat(bin.files.get(), trashed.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) == 0 && identityOf(arrived) == expected)
    return;
  if (::renameat2(bin.files.get(), trashed.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) {
    ::unlinkat(bin.info.get(), infoName.c_str(), 0);
    fail(bin.label +
         ": the entry that reached files/ was not the item that was checked; that entry went back where it came from");
  }
  const int error = errno;
  if (error == ENOENT) {
    ::unlinkat(bin.info.get(), infoName.c_str(), 0);
    fail(bin.label + ": the entry left files/ before it could be verified");
  }
  fail(bin.label + ": the entry that reached files/ was not the item that was checked and stays there", error);
}

}  // namespace

FreedesktopTrash::FreedesktopTrash(std::filesystem::path dataHome, std::shared_ptr<const Clock> clock)
    : dataHome_(std::move(dataHome)), clock_(std::move(clock)) {}

FreedesktopTrash FreedesktopTrash::forThisUser() { return FreedesktopTrash(Paths::dataHome()); }

std::shared_ptr<FreedesktopTrash> FreedesktopTrash::forThisMachine() {
  return std::make_shared<FreedesktopTrash>(Paths::dataHome());
}

std::string FreedesktopTrash::encodePath(const std::string& path) { return UrlEncoding::percentEncode(path, "/"); }

std::string FreedesktopTrash::trashedName(const std::string& name, int attempt, std::size_t nameMax) {
  // The extension starts at the first dot after the first character ("a.tar.gz"), else at the
  // last one, and only when it is short.
  std::size_t dot = name.find('.', 1);
  if (dot != std::string::npos && name.size() - dot > kLongestExtension) dot = name.rfind('.');
  if (dot == 0 || (dot != std::string::npos && name.size() - dot > kLongestExtension)) dot = std::string::npos;
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  const std::string counter = attempt == 1 ? "" : "." + std::to_string(attempt);
  // The .trashinfo file of the name must fit too; Path= keeps the real name for restoring.
  const std::size_t limit = nameMax > kInfoSuffix.size() ? nameMax - kInfoSuffix.size() : 1;
  const std::size_t fixed = counter.size() + extension.size();
  if (stem.size() + fixed <= limit) return stem + counter + extension;
  return cutAtCharacter(stem, limit > fixed ? limit - fixed : 1) + counter + extension;
}

bool FreedesktopTrash::isAvailable() const {
  try {
    const auto dataHome = existingDataHome(dataHome_);
    if (!dataHome) return true;
    const UniqueFd data = openAnchored(*dataHome);
    const UniqueFd trash = trashFolder(data.get(), "Trash", kHomeLabel + " folder Trash", false);
    if (!trash) return true;
    trashFolder(trash.get(), "files", kHomeLabel + " folder Trash/files", false);
    trashFolder(trash.get(), "info", kHomeLabel + " folder Trash/info", false);
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::filesystem::path FreedesktopTrash::moveToTrash(int directory, const std::string& name,
                                                    const std::filesystem::path& originalPath,
                                                    const CleanupIdentity& expected) {
  return moveToTrash(directory, name, originalPath, clock_->now(), expected);
}

std::filesystem::path FreedesktopTrash::moveToTrash(int directory, const std::string& name,
                                                    const std::filesystem::path& originalPath, Dates::Date deletedAt,
                                                    std::optional<CleanupIdentity> expected) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    fail("not an entry name");
  if (!originalPath.is_absolute()) fail("the original location is not absolute");
  struct stat item {};
  if (::fstatat(directory, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) fail("the item cannot be examined", errno);
  const CleanupIdentity found = identityOf(item);
  if (expected && found != *expected) fail("the entry is no longer the item that was checked; nothing was moved");

  // The home trash when it shares the item's file system, else the trash at the top of the
  // item's own file system.
  std::error_code makeError;
  std::filesystem::create_directories(dataHome_, makeError);
  const auto dataHome = existingDataHome(dataHome_);
  // Without a usable home trash nothing is moved, even to another trash on the same volume.
  if (!dataHome) fail("the data folder cannot be made", makeError.value());
  std::optional<Bin> bin;
  Bin home = openBin(openAnchored(*dataHome).get(), "Trash", *dataHome / "Trash", {}, kHomeLabel);
  if (home.device == item.st_dev) bin = std::move(home);
  if (!bin) {
    const auto topdir = topDirectory(originalPath.parent_path(), item.st_dev);
    const std::string trashName = ".Trash-" + std::to_string(::geteuid());
    bin = openBin(openAnchored(topdir).get(), trashName, topdir / trashName, topdir,
                  "trash of the file system at " + Log::secret(topdir.string()));
    if (bin->device != item.st_dev) fail(bin->label + " is on another file system");
  }

  const std::string recorded =
      bin->topdir.empty() ? originalPath.string() : originalPath.lexically_relative(bin->topdir).string();
  if (recorded.empty() || recorded.starts_with("..")) fail("the item lies outside its Trash's file system");
  const std::string info = "[Trash Info]\nPath=" + encodePath(recorded) + "\nDeletionDate=" + deletionDate(deletedAt) + "\n";

  const std::size_t nameMax = nameLimit(*bin);
  const std::string base = originalPath.filename().string().empty() ? name : originalPath.filename().string();
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string trashed = trashedName(base, attempt, nameMax);
    const std::string infoName = trashed + std::string(kInfoSuffix);
    UniqueFd infoFile(::openat(bin->info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!infoFile) {
      if (errno == EEXIST) continue;
      fail(bin->label + ": info/" + Log::secret(infoName) + " cannot be created", errno);
    }
    if (const int error = writeAll(infoFile.get(), info)) {
      ::unlinkat(bin->info.get(), infoName.c_str(), 0);
      fail(bin->label + ": info/" + Log::secret(infoName) + " cannot be written", error);
    }
    infoFile.reset();
    if (::renameat2(directory, name.c_str(), bin->files.get(), trashed.c_str(), RENAME_NOREPLACE) != 0) {
      const int error = errno;
      ::unlinkat(bin->info.get(), infoName.c_str(), 0);
      if (error == EEXIST) continue;
      if (error == EINVAL) fail(bin->label + ": this file system cannot move without replacing; the item was kept");
      fail(bin->label + ": the item cannot be renamed into files/", error);
    }
    verifyArrival(*bin, trashed, infoName, directory, name, found);
    return bin->location / "files" / trashed;
  }
  fail(bin->label + ": no free name in files/");
}

}  // namespace vesk
