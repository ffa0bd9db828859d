#pragma once
#include <filesystem>

namespace vesk {

// Runs a script in a new window of the desktop's terminal emulator. Main thread.
class TerminalLauncher {
 public:
  virtual ~TerminalLauncher() = default;
  // Whether a terminal emulator is installed.
  virtual bool isAvailable() const = 0;
  // Opens a terminal on `script`; false when none could be started.
  virtual bool run(const std::filesystem::path& script) = 0;
};

}  // namespace vesk
