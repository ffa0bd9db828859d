#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ReadResult.h"
#include "Platform/RegularFile.h"

namespace vesk {

// A folder held open by its descriptor, opened without following a symbolic link, so listing,
// reading and deleting inside it can never be redirected into a link's target: every operation
// is relative to the descriptor (readdir on a duplicate, openat, unlinkat, fstatat).
class Folder {
 public:
  // Missing when absent; notRegularFile when it is not a folder, or (unless `links` says follow,
  // for a folder the user picked) when the last component is a link.
  static ReadResult<Folder> open(const std::filesystem::path& path, RegularFile::Links links = RegularFile::Links::refuse);
  // A subfolder, with the same refusal of links.
  ReadResult<Folder> subfolder(const std::string& name) const;
  // The subfolder, made with `mode` (less the umask) when it is missing; a link or anything but
  // a folder in its place is refused as by subfolder().
  ReadResult<Folder> makeSubfolder(const std::string& name, mode_t mode = 0777) const;

  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  int fd() const { return fd_; }

  // Every entry's name but "." and "..", in folder order; empty when it cannot be listed.
  std::vector<std::string> names() const;
  ReadResult<RegularFile> openFile(const std::string& name, RegularFile::Links links = RegularFile::Links::refuse) const;
  // The entry itself (a link is not followed).
  std::optional<struct stat> entryStatus(const std::string& name) const;
  // Deletes a non-folder entry; false (errno set) when it cannot.
  bool remove(const std::string& name) const;

 private:
  explicit Folder(int fd) : fd_(fd) {}
  static ReadResult<Folder> adopt(int fd);
  int fd_ = -1;
};

}  // namespace vesk
