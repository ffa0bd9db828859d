#pragma once
#include "Platform/Cleanup/CleanupProcessSnapshot.h"

namespace vesk {

// The answer for one process id: running (with its identity), gone (no such process, or a
// zombie), or unavailable (anything else).
struct CleanupProcessState {
  enum class Kind { active, gone, unavailable };
  Kind kind = Kind::unavailable;
  CleanupProcessSnapshot snapshot;

  static CleanupProcessState active(CleanupProcessSnapshot snapshot) { return {Kind::active, snapshot}; }
  static CleanupProcessState gone() { return {Kind::gone, {}}; }
  static CleanupProcessState unavailable() { return {Kind::unavailable, {}}; }
};

}  // namespace vesk
