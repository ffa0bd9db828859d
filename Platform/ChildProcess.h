#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ChildProcessSpawn.h"

namespace vesk {

// A long-lived child with a writable standard input and a readable standard output, for
// conversations such as JSON-RPC over pipes (ProcessRunner covers run-to-the-end tools).
// Standard error is /dev/null. The child runs in its own process group; terminate() sends the
// group SIGTERM, then SIGKILL after the grace period. The destructor terminates a child that
// still runs, so every child is reaped. Launch failures throw ProcessRunner::LaunchError.
class ChildProcess {
 public:
  struct Options {
    std::optional<std::map<std::string, std::string>> environment;  // none = inherit
    std::optional<std::filesystem::path> currentDirectory;          // none = inherit
    std::chrono::milliseconds terminationGrace{2000};
  };

  enum class ReadStatus { data, endOfFile, timedOut, cancelled };

  ChildProcess(const std::string& executable, const std::vector<std::string>& arguments);
  ChildProcess(const std::string& executable, const std::vector<std::string>& arguments, Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes every byte to the child's standard input. Throws std::system_error (EPIPE when the
  // child no longer reads); never raises SIGPIPE.
  void write(std::string_view bytes);
  // Closes standard input, so the child reads end of file. Idempotent.
  void closeInput();

  // Appends what the child has written to `into`, waiting at most `timeout` for something to
  // arrive; `stop` ends the wait early.
  ReadStatus read(std::string& into, std::chrono::milliseconds timeout, std::stop_token stop = {});

  bool isRunning();
  // Ends the child (if it still runs) and reaps it; returns its status as ProcessRunner reports
  // it. Idempotent.
  int terminate();

 private:
  bool reap(bool block);

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::chrono::milliseconds grace_;
  ChildProcessSpawn::Fd input_;
  ChildProcessSpawn::Fd output_;
  ChildProcessSpawn::Fd wake_;  // eventfd signalled by a stop token
};

}  // namespace vesk
