#pragma once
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
#ifdef VESK_BINARY_DIR
// The built vesk-hook (test programs know the build folder).
inline std::string hookBinary() { return VESK_BINARY_DIR "/vesk-hook"; }
inline ProgramRun runHook(const std::vector<std::string>& arguments, const std::string& input) {
  return runProgram(hookBinary(), arguments, input);
}
#endif

}  // namespace vesk::test
