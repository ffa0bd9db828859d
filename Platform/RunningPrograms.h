#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "Platform/ProcessHandle.h"

namespace vesk {

// The machine's running processes, checked by the executable they run and the user they run as.
class RunningPrograms {
 public:
  virtual ~RunningPrograms() = default;
  // Whether processes can be inspected here; otherwise none is ever pinned.
  virtual bool isAvailable() const = 0;
  // The process `pid` held by its pidfd, when it is a process of this user (real and effective
  // user id ours) that runs `executable`, also when that file was replaced or deleted since it
  // started; none otherwise. What was checked belongs to the process held: one that ended during
  // the check is not pinned.
  virtual std::optional<ProcessHandle> pin(pid_t pid, const std::filesystem::path& executable) const = 0;
};

}  // namespace vesk
