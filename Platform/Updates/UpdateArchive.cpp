/*
 * Streams a tar archive through libarchive and rebuilds it beneath an open folder descriptor.
 * unpack() opens both ends, then passes each header to Unpacker::entry(), which splits the name,
 * applies the limits, walks to the parent folder and creates the folder, file or link there. A
 * file's data is read before the next header, since both come from one stream. The Unpacker
 * carries running totals and the list of links across entries; checkLinks() runs after the last
 * entry, because a link can point to something unpacked later.
 */
#include "Platform/Updates/UpdateArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Platform/Folder.h"
#include "Platform/RegularFile.h"
#include "Platform/UniqueFd.h"

namespace vesk::UpdateArchive {
namespace {

using Components = std::vector<std::string>;

// For what the archive holds; fail() is for system errors, so a caller can tell them apart by
// exception type.
[[noreturn]] void refuse(const std::string& entry, const std::string& why) { throw Refused(entry + ": " + why); }

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

struct ArchiveDeleter {
  void operator()(archive* handle) const { archive_read_free(handle); }
};

// The entry's path split into names; "." and empty names dropped. Refuses absolute paths and "..".
Components componentsOf(const char* path) {
  // Must come before the std::string is built from the pointer; entry() relies on it too when it
  // copies the same name.
  if (path == nullptr) refuse("(unnamed entry)", "its name cannot be read");
  const std::string text = path;
  if (text.starts_with('/')) refuse(text, "absolute path");
  Components names;
  std::size_t start = 0;
  // With `<=`, a trailing slash gives one last empty name, which is dropped. "./bin//vesk" splits
  // into ".", "bin", "" and "vesk", of which "bin" and "vesk" remain.
  while (start <= text.size()) {
    const auto end = std::min(text.find('/', start), text.size());
    const std::string name = text.substr(start, end - start);
    if (name == "..") refuse(text, "path leaves the folder");
    if (!name.empty() && name != ".") names.push_back(name);
    start = end + 1;
  }
  return names;
}

// Whether a relative link target, read from the folder at `depth` below the root, stays in the tree.
bool staysInside(const std::string& target, std::size_t depth) {
  if (target.empty() || target.starts_with('/')) return false;
  // Counts folders below the root along the target's text; dipping below zero even once refuses
  // it. From depth 1, "../share/a" goes 0, 1, 2 and passes, while "../../lib" reaches -1. Names
  // that are links themselves are not noticed here, hence checkLinks().
  long level = static_cast<long>(depth);
  std::size_t start = 0;
  while (start <= target.size()) {
    const auto end = std::min(target.find('/', start), target.size());
    const std::string name = target.substr(start, end - start);
    if (name == "..") {
      if (--level < 0) return false;
    } else if (!name.empty() && name != ".") {
      ++level;
    }
    start = end + 1;
  }
  return true;
}

std::string joined(const Components& names) {
  std::string path;
  for (const auto& name : names) path += (path.empty() ? "" : "/") + name;
  return path;
}

// The folder that holds the entry, made where missing; never through a link or a file.
UniqueFd parentOf(int root, const Components& names, const std::string& entry) {
  // A duplicate, so the result can be closed while `root` stays open, also when the entry sits
  // directly in the root and the loop does nothing.
  UniqueFd current(fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!current) fail(errno, "dup");
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    // EEXIST is passed over because the openat() below decides whether what exists is a real
    // folder.
    if (mkdirat(current.get(), names[i].c_str(), 0755) != 0 && errno != EEXIST) fail(errno, entry);
    UniqueFd next(openat(current.get(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      if (errno == ELOOP || errno == ENOTDIR) refuse(entry, "path goes through a link or a file");
      fail(errno, entry);
    }
    current = std::move(next);
  }
  return current;
}

// Writes the bytes at `offset`; what lies between the blocks stays a hole and reads as zeros.
void writeAt(int fd, const char* data, std::size_t bytes, off_t offset, const std::string& entry) {
  while (bytes > 0) {
    // May write less than asked, so pointer, count and offset advance together. Zero written
    // counts as an error, or the loop might not end.
    const ssize_t written = ::pwrite(fd, data, bytes, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail(errno != 0 ? errno : EIO, entry);
    data += written;
    bytes -= static_cast<std::size_t>(written);
    offset += written;
  }
}

// Meant for one archive, since the limits span entries through the totals kept here. It neither
// owns the root descriptor nor copies the limits, so both must outlive it.
class Unpacker {
 public:
  Unpacker(int root, const Limits& limits, std::stop_token stop) : root_(root), limits_(limits), stop_(stop) {}

  void entry(archive* reader, archive_entry* item) {
    const char* rawName = archive_entry_pathname(item);
    const Components names = componentsOf(rawName);
    const std::string name = rawName;
    if (++entries_ > limits_.maxEntries) refuse(name, "too many entries");
    if (names.size() > limits_.maxDepth) refuse(name, "nested too deeply");
    // Tested before the type, since a hard link entry can carry a regular file's type.
    if (archive_entry_hardlink(item) != nullptr) refuse(name, "hard link");
    const auto type = archive_entry_filetype(item);
    if (names.empty()) {
      if (type != AE_IFDIR) refuse(name, "not a folder");
      return;  // the folder itself
    }
    // Walked anew from the root for each entry, so a link unpacked earlier cannot redirect a later
    // one.
    const UniqueFd parent = parentOf(root_, names, name);
    const char* leaf = names.back().c_str();
    // Drops set-id and sticky bits and write access for group and others: 04775 becomes 0755. The
    // owner bits added below keep folders open to later entries.
    const mode_t permissions = archive_entry_perm(item) & 0755;
    switch (type) {
      case AE_IFDIR: folder(parent.get(), leaf, permissions | 0700, name); break;
      case AE_IFREG: file(reader, item, parent.get(), leaf, permissions | 0600, name); break;
      case AE_IFLNK: link(archive_entry_symlink(item), parent.get(), leaf, names, name); break;
      default: refuse(name, "device, FIFO or socket");
    }
  }

  // Links are checked once the whole tree stands: the kernel resolves each beneath the root,
  // following the other links as they really are.
  void checkLinks() const {
    for (const auto& path : links_) {
      open_how how{};
      // O_PATH finds the target without opening its contents. O_NOFOLLOW is left out on purpose:
      // the last link must be followed for the test to mean anything.
      how.flags = O_PATH | O_CLOEXEC;
      how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
      const long fd = syscall(SYS_openat2, root_, path.c_str(), &how, sizeof how);
      if (fd >= 0) {
        close(static_cast<int>(fd));
        continue;
      }
      // A link to something missing inside the tree is harmless; anything else is refused,
      // also a kernel that cannot check (ENOSYS).
      if (errno != ENOENT) refuse(path, "link leaves the folder");
    }
  }

 private:
  void folder(int parent, const char* leaf, mode_t mode, const std::string& name) {
    if (mkdirat(parent, leaf, mode) == 0) return;
    // A folder may already exist because parentOf() made it for an earlier entry; its own entry
    // then sets the mode. AT_SYMLINK_NOFOLLOW keeps a link to a folder from passing as one.
    if (errno != EEXIST) fail(errno, name);
    struct stat existing{};
    if (fstatat(parent, leaf, &existing, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(existing.st_mode))
      refuse(name, "duplicate entry");
    if (fchmodat(parent, leaf, mode, 0) != 0) fail(errno, name);
  }

  // The file ends at exactly its declared size: a sparse entry's holes, also one at the end
  // (or an entry that is all hole), read as zeros. The declared size counts toward the cap,
  // whatever the archive stores of it.
  void file(archive* reader, archive_entry* item, int parent, const char* leaf, mode_t mode, const std::string& name) {
    const la_int64_t declared = archive_entry_size(item);
    // Subtracting avoids overflow, as bytes_ never exceeds maxBytes. With a cap of 100 and 70
    // used, a declared 40 exceeds the 30 left and is refused.
    if (declared < 0 || static_cast<std::uint64_t>(declared) > limits_.maxBytes - bytes_) refuse(name, "too large");
    bytes_ += static_cast<std::uint64_t>(declared);
    UniqueFd out(openat(parent, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) {
      if (errno == EEXIST) refuse(name, "duplicate entry");
      fail(errno, name);
    }
    while (true) {
      if (stop_.stop_requested()) refuse(name, "stopped");
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      const int status = archive_read_data_block(reader, &block, &size, &offset);
      if (status == ARCHIVE_EOF) break;
      if (status != ARCHIVE_OK)
        refuse(name, archive_error_string(reader) ? archive_error_string(reader) : "unreadable data");
      // Subtracts here too: with declared 10 and offset 8, a size of 3 exceeds the 2 left.
      if (offset < 0 || offset > declared || size > static_cast<std::uint64_t>(declared - offset))
        refuse(name, "data past its declared size");
      writeAt(out.get(), static_cast<const char*>(block), size, static_cast<off_t>(offset), name);
    }
    // No block passes the declared size, so this can only lengthen the file.
    if (ftruncate(out.get(), static_cast<off_t>(declared)) != 0) fail(errno, name);
    // Set on the open descriptor, since a mode given at creation would be cut by the umask.
    if (fchmod(out.get(), mode) != 0) fail(errno, name);
  }

  void link(const char* target, int parent, const char* leaf, const Components& names, const std::string& name) {
    // The last name is the link itself, so "bin/vesk" is read from depth 1.
    if (target == nullptr || !staysInside(target, names.size() - 1)) refuse(name, "link leaves the folder");
    if (symlinkat(target, parent, leaf) != 0) {
      if (errno == EEXIST) refuse(name, "duplicate entry");
      fail(errno, name);
    }
    links_.push_back(joined(names));
  }

  int root_;
  const Limits& limits_;
  std::stop_token stop_;
  std::size_t entries_ = 0;
  std::uint64_t bytes_ = 0;
  std::vector<std::string> links_;
};

std::unique_ptr<archive, ArchiveDeleter> reader() {
  std::unique_ptr<archive, ArchiveDeleter> handle(archive_read_new());
  if (!handle) fail(ENOMEM, "archive_read_new");
  // ARCHIVE_WARN means the filter would run an outside program: refused like any other failure.
  if (archive_read_support_format_tar(handle.get()) != ARCHIVE_OK ||
      archive_read_support_filter_none(handle.get()) != ARCHIVE_OK ||
      archive_read_support_filter_gzip(handle.get()) != ARCHIVE_OK ||
      archive_read_support_filter_xz(handle.get()) != ARCHIVE_OK ||
      archive_read_support_filter_zstd(handle.get()) != ARCHIVE_OK)
    throw Refused("this system's libarchive cannot read update archives by itself");
  return handle;
}

}  // namespace

void unpack(const std::filesystem::path& archivePath, const std::filesystem::path& destination, const Limits& limits,
            std::stop_token stop) {
  auto input = RegularFile::open(archivePath, RegularFile::Links::refuse);
  if (!input) fail(input.failure().kind == ReadFailure::Kind::missing ? ENOENT : EINVAL, archivePath.string());
  auto root = Folder::open(destination);
  if (!root) fail(root.failure().kind == ReadFailure::Kind::missing ? ENOENT : ENOTDIR, destination.string());
  auto handle = reader();
  // The handle is declared after `input`, so it is freed before the descriptor it reads from is
  // closed.
  if (archive_read_open_fd(handle.get(), input->fd(), 1 << 16) != ARCHIVE_OK)
    throw Refused("not an update archive");
  Unpacker unpacker(root->fd(), limits, stop);
  archive_entry* item = nullptr;
  while (true) {
    if (stop.stop_requested()) throw Refused("stopped");
    const int status = archive_read_next_header(handle.get(), &item);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      const char* why = archive_error_string(handle.get());
      throw Refused(std::string("damaged archive: ") + (why ? why : "unreadable header"));
    }
    unpacker.entry(handle.get(), item);
  }
  unpacker.checkLinks();
}

}  // namespace vesk::UpdateArchive
