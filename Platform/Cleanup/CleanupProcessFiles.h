#pragma once
#include <string>
#include <vector>

#include "Platform/Cleanup/CleanupIdentity.h"

namespace vesk {

// The files one process holds through its descriptors, working folder, root folder and
// executable. `unreadable` when the kernel does not show them to us (a process that made itself
// non-dumpable), with the process's name for the refusal.
struct CleanupProcessFiles {
  enum class Kind { read, gone, unreadable };
  Kind kind = Kind::unreadable;
  std::vector<CleanupIdentity> identities;
  std::string name;
};

}  // namespace vesk
