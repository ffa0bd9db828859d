#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PlatformUI/TerminalLauncher.h"

namespace vesk {

// The terminal emulators of Linux desktops, tried in order: $TERMINAL, x-terminal-emulator, then
// common emulators, each with its own way of taking a program to run. The terminal starts in a
// session of its own, outlives the app and is reaped when it ends.
class DesktopTerminalLauncher final : public TerminalLauncher {
 public:
  struct Dependencies {
    std::string terminalVariable;  // $TERMINAL: a program name or path; empty for none
    std::string searchPath;        // where programs are looked up, as in $PATH
  };
  // $TERMINAL and $PATH of this process.
  static Dependencies forThisMachine();

  explicit DesktopTerminalLauncher(Dependencies dependencies);

  // The command lines to try for `script`, in order.
  static std::vector<std::vector<std::string>> commands(const std::string& script, const std::string& terminalVariable);
  // The command lines to try for `program` (a path and its arguments), in order; each terminal
  // passes what follows its option on to the program as separate arguments.
  static std::vector<std::vector<std::string>> commands(const std::vector<std::string>& program,
                                                        const std::string& terminalVariable);

  bool isAvailable() const override;
  bool run(const std::filesystem::path& script) override;
  bool runProgram(const std::vector<std::string>& program) override;

 private:
  std::optional<std::string> program(const std::string& name) const;
  bool start(const std::vector<std::vector<std::string>>& commands);

  Dependencies dependencies_;
};

}  // namespace vesk
