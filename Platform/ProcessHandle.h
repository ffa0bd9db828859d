#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stop_token>

#include "Platform/UniqueFd.h"

namespace vesk {

// A process held by its pidfd: what is sent through it reaches that process or fails, never one
// that took its pid after it ended. Waiting needs no child relation (the pidfd becomes readable
// when the process ends).
class ProcessHandle {
 public:
  enum class Ending {
    quit,          // it ended within the grace period (or had ended already)
    killed,        // it still ran after the grace period and ended on SIGKILL
    stillRunning,  // it had not ended when the wait after SIGKILL ran out, or the wait was stopped
  };

  // None when no such process exists (or the kernel gives no pidfds).
  static std::optional<ProcessHandle> open(pid_t pid);

  pid_t pid() const { return pid_; }
  int fd() const { return fd_.get(); }
  bool isRunning() const;
  // False when the process has ended or may not be signalled.
  bool signal(int number) const;
  // Whether it ended within `timeout`; false also when `stop` fired first.
  bool waitForExit(std::chrono::milliseconds timeout, std::stop_token stop = {}) const;
  // Asks it to quit (SIGTERM), and sends SIGKILL only when it still runs after `grace`. A stop
  // request ends the waiting (and sends nothing more).
  Ending end(std::chrono::milliseconds grace, std::stop_token stop = {}) const;

 private:
  ProcessHandle(pid_t pid, UniqueFd fd) : pid_(pid), fd_(std::move(fd)) {}
  pid_t pid_;
  UniqueFd fd_;
};

}  // namespace vesk
