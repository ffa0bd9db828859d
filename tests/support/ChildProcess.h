#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace vesk::test {

struct ProgramRun {
  int status = -1;  // exit code, or 128 + signal
  std::string out;
  std::string err;
};

// Runs `program` with `arguments`, feeding `input` on standard input (a writer thread, so large
// inputs and early exits cannot deadlock) and collecting both outputs. A program without a slash
// is looked up in PATH; `workingDirectory` empty = ours.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                      const std::string& workingDirectory = "");
// A program running beside the test: started with `arguments`, waited for until it has written
// its first line to standard output (or ended), and sent SIGTERM and reaped with the object.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The first line it wrote, without the line break; empty when it ended first.
  const std::string& firstLine() const { return firstLine_; }

 private:
  pid_t pid_ = -1;
  std::string firstLine_;
};

#ifdef VESK_BINARY_DIR
// The built vesk-hook (test programs know the build folder).
inline std::string hookBinary() { return VESK_BINARY_DIR "/vesk-hook"; }
inline ProgramRun runHook(const std::vector<std::string>& arguments, const std::string& input) {
  return runProgram(hookBinary(), arguments, input);
}
// A small C program of tests/fixtures/programs, built with the tests.
inline std::string fixtureProgram(const std::string& name) { return VESK_BINARY_DIR "/fixture-programs/" + name; }
#endif

}  // namespace vesk::test
