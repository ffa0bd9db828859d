#pragma once
#include <filesystem>
#include <memory>

#include "Platform/RunningPrograms.h"

namespace vesk {

// Running programs from the kernel's process folders (/proc/<pid>/exe). A process is pinned
// with a pidfd before its executable is checked again and it is signalled.
class ProcRunningPrograms final : public RunningPrograms {
 public:
  explicit ProcRunningPrograms(std::filesystem::path procRoot);
  // /proc
  static std::shared_ptr<ProcRunningPrograms> forThisMachine();

  bool isAvailable() const override;
  std::vector<pid_t> processesRunning(const std::filesystem::path& executable) const override;
  int kill(const std::filesystem::path& executable) override;

 private:
  std::filesystem::path procRoot_;
};

}  // namespace vesk
