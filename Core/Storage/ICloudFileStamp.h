#pragma once
#include <cstdint>

#include "Platform/Storage/FileStatus.h"

namespace vesk {

// A file as one stat answer showed it; equal only when every field is. The access time is left
// out, so reading a file does not change its stamp. Linux's stat has no flags, generation or
// birth time: those read as zero on both sides of every comparison.
struct ICloudFileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint64_t links = 0;
  int64_t size = 0;
  int64_t blocks = 0;
  uint32_t flags = 0;
  uint32_t generation = 0;
  int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  int64_t changedSeconds = 0, changedNanoseconds = 0;
  int64_t createdSeconds = 0, createdNanoseconds = 0;

  static ICloudFileStamp of(const struct stat& status) {
    ICloudFileStamp stamp;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.mode = status.st_mode;
    stamp.owner = status.st_uid;
    stamp.links = status.st_nlink;
    stamp.size = status.st_size;
    stamp.blocks = status.st_blocks;
    stamp.modifiedSeconds = status.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = status.st_mtim.tv_nsec;
    stamp.changedSeconds = status.st_ctim.tv_sec;
    stamp.changedNanoseconds = status.st_ctim.tv_nsec;
    return stamp;
  }

  bool operator==(const ICloudFileStamp&) const = default;
};

}  // namespace vesk
