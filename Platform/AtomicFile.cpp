#include "Platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Platform/UniqueFd.h"

namespace vesk::AtomicFile {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// ".<name>.XXXXXX" beside the target, as mkostemp names them (readers of a folder recognise
// them by that shape), created exclusively and without following a link.
UniqueFd createTemporary(int folder, const std::string& name, std::string& temporaryName) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return UniqueFd();
    temporaryName = "." + name + ".";
    for (unsigned char byte : random) temporaryName += kLetters[byte % (sizeof kLetters - 1)];
    UniqueFd file(::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file || errno != EEXIST) return file;
  }
  return UniqueFd();
}

// Puts `temporary` in the place of the file `name` by exchanging their names and removing the
// old file under the temporary name. ext4 writes out a file renamed over another before the
// rename (its guard for programs that skip the sync), which costs a small write a quarter of a
// millisecond; an exchange does not. False where there is nothing to exchange with, where the
// file system cannot exchange, or where `name` is a folder, which a rename would refuse too: the
// caller then renames as usual.
bool replaceByExchange(int folder, const std::string& temporary, const std::string& name) {
  if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) return false;
  if (::unlinkat(folder, temporary.c_str(), 0) == 0) return true;
  // A folder under `name`: it gets its name back, and the rename refuses as it always did.
  ::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
  return false;
}

// Every step relative to `folder`; `target` only names the file in errors.
void writeIn(int folder, const std::string& name, std::string_view bytes, mode_t mode, bool durable,
             const std::filesystem::path& target) {
  std::string temporary;
  UniqueFd file = createTemporary(folder, name, temporary);
  if (!file) fail("cannot create temporary file for", target);
  auto failRemoving = [&](const char* what) {
    const int error = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    errno = error;
    fail(what, target);
  };

  if (fchmod(file.get(), mode) != 0) failRemoving("cannot set mode of");
  const char* cursor = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(file.get(), cursor, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      failRemoving("cannot write");
    }
    cursor += written;
    left -= static_cast<std::size_t>(written);
  }
  if (durable && fsync(file.get()) != 0) failRemoving("cannot sync");
  if (!durable && replaceByExchange(folder, temporary, name)) return;
  if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) failRemoving("cannot replace");
}

}  // namespace

void write(const std::filesystem::path& target, std::string_view bytes, mode_t mode, bool durable) {
  const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : ".";
  // O_PATH: creating and renaming need search and write permission on the folder, not read.
  UniqueFd folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) fail("cannot create temporary file for", target);
  writeIn(folder.get(), target.filename().string(), bytes, mode, durable, target);
}

void write(const Folder& folder, const std::string& name, std::string_view bytes, mode_t mode, bool durable,
           const std::filesystem::path& shownAs) {
  writeIn(folder.fd(), name, bytes, mode, durable, shownAs / name);
}

ReadResult<std::string> read(const std::filesystem::path& path, std::size_t maxBytes, Links links) {
  return RegularFile::read(path, maxBytes, links);
}

}  // namespace vesk::AtomicFile
