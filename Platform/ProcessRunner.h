#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace vesk {

// Runs one program to its end and returns its exit status and standard output. The call
// blocks the calling thread (run it on a SerialQueue or worker thread, never the UI thread).
// Standard input is /dev/null, standard error too unless it joins standard output. The child
// runs in its own process group;
// when `stop` is triggered the group gets SIGTERM, then SIGKILL after the grace period, and
// the run throws CancellationError. Every child is reaped. With a time limit the run ends the
// child the same way once the limit has passed on the continuous clock (time asleep counts)
// and throws TimeoutError. Output beyond `maximumOutput` ends the child the same way and
// throws OutputLimitError. A descendant that left the group and keeps the output open does not
// hold the run: once the group has been killed, the run waits one more grace period for the
// end of output and then stops reading.
namespace ProcessRunner {

struct Output {
  int status = 0;    // exit code when the child exited, 128 + signal when a signal ended it
  std::string data;  // everything written to standard output

  // None when status is not 0; otherwise `data` as UTF-8 with invalid bytes as U+FFFD.
  std::optional<std::string> text() const;
};

struct CancellationError : std::runtime_error {
  CancellationError() : std::runtime_error("The operation was cancelled.") {}
};

// The time limit passed before the child ended; a CancellationError to callers that only
// care that the run did not finish.
struct TimeoutError : CancellationError {};

// The child wrote more than `maximumOutput` bytes.
struct OutputLimitError : std::runtime_error {
  OutputLimitError() : std::runtime_error("The program wrote more output than allowed.") {}
};

struct LaunchError : std::runtime_error {
  LaunchError(const std::string& what, int code) : std::runtime_error(what), errorCode(code) {}
  int errorCode;  // errno of the failed start
};

struct Options {
  std::optional<std::map<std::string, std::string>> environment;  // none = inherit
  std::optional<std::filesystem::path> currentDirectory;          // none = inherit
  std::chrono::milliseconds terminationGrace{2000};
  std::optional<std::chrono::milliseconds> timeLimit;  // none = no limit
  bool standardErrorToOutput = false;                  // false = standard error to /dev/null
  std::optional<std::size_t> maximumOutput;            // bytes; none = no limit
};

Output run(const std::string& executable, const std::vector<std::string>& arguments,
           const Options& options = {}, std::stop_token stop = {});

}  // namespace ProcessRunner

}  // namespace vesk
