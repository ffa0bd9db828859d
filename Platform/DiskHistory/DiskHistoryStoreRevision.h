#pragma once
#include "Platform/FileStamp.h"

namespace vesk {

// One version of the archive file as the kernel describes it: device, inode, type and
// permissions, owner, link count, size, and modification, status-change and birth times. Any
// write, rename over it, chmod, chattr or new link gives another revision. Equal only when
// every field is equal.
struct DiskHistoryStoreRevision {
  FileStamp stamp;

  friend bool operator==(const DiskHistoryStoreRevision&, const DiskHistoryStoreRevision&) = default;
};

}  // namespace vesk
