#pragma once
#include <string>
#include <vector>

#include "Platform/Cleanup/CleanupIdentity.h"

namespace vesk {

// The files one process holds through its descriptors, working folder, root folder and
// executable, its threads' own ones included. `unreadable` when the kernel does not show them
// to us (a process that made itself non-dumpable); `hiddenRegisteredFiles` when it has an
// io_uring instance whose registered files cannot be listed and checked. Both with the
// process's name for the refusal.
struct CleanupProcessFiles {
  enum class Kind { read, gone, unreadable, hiddenRegisteredFiles };
  Kind kind = Kind::unreadable;
  std::vector<CleanupIdentity> identities;
  std::string name;
};

}  // namespace vesk
