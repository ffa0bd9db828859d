#pragma once
#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace vesk {

// The machine's running processes, found by the executable they run.
class RunningPrograms {
 public:
  virtual ~RunningPrograms() = default;
  // Whether processes can be listed here; otherwise none is ever found.
  virtual bool isAvailable() const = 0;
  // The processes other than this one that run `executable`, also when that file was replaced
  // or deleted since they started.
  virtual std::vector<pid_t> processesRunning(const std::filesystem::path& executable) const = 0;
  // Sends SIGKILL to each process verified to run `executable`, never to a recycled pid.
  // Returns how many were signalled; failures are not reported.
  virtual int kill(const std::filesystem::path& executable) = 0;
};

}  // namespace vesk
