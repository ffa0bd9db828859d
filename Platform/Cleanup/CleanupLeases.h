#pragma once
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/FileStamp.h"
#include "Platform/UniqueFd.h"

namespace vesk {

// Write leases on the regular files of one item. The kernel grants a write lease only while no
// other open file and no mapping refers to the file, whichever process or user holds it, and
// while it is held another process opening the file waits. So, held, they prove that no process
// has any of the files open or mapped, including processes that hide their files from /proc.
// They prove nothing about folders or path-only descriptors. Taken just before an item moves and
// given up right after: the object releases them.
class CleanupLeases {
 public:
  // Leases every regular file of `stamps` (the item `name` of the folder `parent` under "", the
  // objects inside it under their relative paths), each file once, opened without following a
  // link and without waiting. Throws CleanupError: busy when a file is open or mapped elsewhere;
  // changed when a file is no longer where it was stamped; activityUnavailable when no lease can
  // be had (a file system without leases, a file not ours, too many files to hold at once).
  static CleanupLeases take(int parent, const std::string& name, const std::map<std::string, FileStamp>& stamps);

  CleanupLeases(CleanupLeases&&) noexcept = default;
  CleanupLeases& operator=(CleanupLeases&&) noexcept = default;

  // No other process has tried to open one of the files since they were leased.
  bool held() const;
  // Whether `file` is leased: then only our lease's own descriptor has it open, which the
  // open-files check of our own process sees and must not count.
  bool covers(const CleanupIdentity& file) const;
  std::size_t count() const { return files_.size(); }

 private:
  CleanupLeases() = default;
  std::vector<UniqueFd> files_;
  std::unordered_set<CleanupIdentity> leased_;
  unsigned long breaksBefore_ = 0;
};

}  // namespace vesk
