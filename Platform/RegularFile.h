#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "Platform/ReadResult.h"

namespace vesk {

// A regular file opened for reading in a way that a hostile path cannot stall or trick: the
// open never blocks (a FIFO at the path is refused, not waited on), never makes a terminal
// ours, and can refuse a symbolic link as the last component; anything but a regular file is
// refused after the open, by the descriptor's own type.
class RegularFile {
 public:
  // Whether a read may go through a symbolic link in the last path component.
  enum class Links { follow, refuse };

  static ReadResult<RegularFile> open(const std::filesystem::path& path, Links links = Links::follow);
  // `name` relative to the folder descriptor `folder` (see openat).
  static ReadResult<RegularFile> openAt(int folder, const std::filesystem::path& name, Links links = Links::follow);
  // The same without building a path (a folder of many small files).
  static ReadResult<RegularFile> openAt(int folder, const char* name, Links links = Links::follow);

  // The whole file when it holds at most `maxBytes`.
  static ReadResult<std::string> read(const std::filesystem::path& path, std::size_t maxBytes, Links links = Links::follow);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  int fd() const { return fd_; }
  const struct stat& status() const { return status_; }

  // Everything from the start; tooLarge when more than `maxBytes` (also when it grew meanwhile).
  ReadResult<std::string> readAll(std::size_t maxBytes) const;
  // At most the first `maxBytes`, for files only whose start is read.
  ReadResult<std::string> readStart(std::size_t maxBytes) const;
  // Up to `size` bytes at `offset` into `buffer`: how many, 0 at the end, negative on an error.
  long readAt(char* buffer, std::size_t size, std::size_t offset) const;

 private:
  RegularFile(int fd, const struct stat& status) : fd_(fd), status_(status) {}
  static ReadResult<RegularFile> adopt(int fd);
  int fd_ = -1;
  struct stat status_{};
};

}  // namespace vesk
