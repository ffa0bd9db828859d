#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vesk {

// Runs a script or a program in a new window of the desktop's terminal emulator. Main thread.
class TerminalLauncher {
 public:
  virtual ~TerminalLauncher() = default;
  // Whether a terminal emulator is installed.
  virtual bool isAvailable() const = 0;
  // Opens a terminal on `script`; false when none could be started.
  virtual bool run(const std::filesystem::path& script) = 0;
  // Opens a terminal running `program` (its path, then its arguments, each handed over as one
  // argument: no shell reads them) in `folder` (empty: the app's own); false when none could be
  // started.
  virtual bool runProgram(const std::vector<std::string>& program, const std::filesystem::path& folder) = 0;
};

}  // namespace vesk
