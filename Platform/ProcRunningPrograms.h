#pragma once
#include <filesystem>
#include <memory>

#include "Platform/RunningPrograms.h"

namespace vesk {

// Running programs from the kernel's process folders (/proc/<pid>/exe and status), each checked
// while its pidfd is held.
class ProcRunningPrograms final : public RunningPrograms {
 public:
  explicit ProcRunningPrograms(std::filesystem::path procRoot);
  // /proc
  static std::shared_ptr<ProcRunningPrograms> forThisMachine();

  bool isAvailable() const override;
  std::optional<ProcessHandle> pin(pid_t pid, const std::filesystem::path& executable) const override;

 private:
  std::filesystem::path procRoot_;
};

}  // namespace vesk
