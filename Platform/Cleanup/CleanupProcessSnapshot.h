#pragma once
#include <cstdint>

namespace vesk {

// What identifies one running process: a reused process id has another start time.
struct CleanupProcessSnapshot {
  std::int32_t pid = 0;
  std::uint32_t uid = 0;  // effective user
  std::uint64_t seconds = 0;       // start time since boot
  std::uint64_t microseconds = 0;

  friend bool operator==(const CleanupProcessSnapshot&, const CleanupProcessSnapshot&) = default;
};

}  // namespace vesk
