#pragma once
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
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

  // Asked on every repaint of a hand-off button, so the answer is kept until a folder it was
  // looked up in changes (a terminal installed or removed changes its folder's time).
  bool isAvailable() const override;
  bool run(const std::filesystem::path& script) override;
  bool runProgram(const std::vector<std::string>& program, const std::filesystem::path& folder) override;

 private:
  std::optional<std::string> program(const std::string& name) const;
  bool start(const std::vector<std::vector<std::string>>& commands, const std::filesystem::path& folder = {});
  // Calls `visit` with each absolute folder of the search path until it returns true.
  bool forEachFolder(const std::function<bool(const std::filesystem::path&)>& visit) const;
  // The modification times of the folders the answer depends on.
  std::vector<timespec> searchStamps() const;

  Dependencies dependencies_;
  mutable std::mutex availableMutex_;
  mutable std::optional<bool> available_;
  mutable std::vector<timespec> availableStamps_;
};

}  // namespace vesk
