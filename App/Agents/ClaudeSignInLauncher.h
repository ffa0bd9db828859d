#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/TerminalLauncher.h"

namespace vesk {

// Starts Claude Code's sign-in ("claude auth login") in the desktop's terminal emulator. The
// command runs from a small /bin/sh script in a private temporary folder, so no outside text is
// ever parsed by a shell: the script quotes the path, and the terminal gets it as one argument.
// The tool is looked for and the script written off the main thread. Main thread.
class ClaudeSignInLauncher {
 public:
  static constexpr const char* kScriptName = "claude-sign-in.command";

  struct Dependencies {
    std::shared_ptr<TerminalLauncher> terminal;
    std::filesystem::path home;           // where the Claude command-line tool is looked for
    std::filesystem::path temporaryRoot;  // where the script's private folder is made
  };
  // The desktop's terminal, the user's home and $TMPDIR (else /tmp).
  static Dependencies forThisMachine();

  explicit ClaudeSignInLauncher(Dependencies dependencies);

  static std::string scriptText(const std::string& claudePath);
  // Writes the script into a new private folder below `temporaryRoot`; throws std::system_error.
  static std::filesystem::path writeScript(const std::string& claudePath, const std::filesystem::path& temporaryRoot);

  // Does nothing without a Claude command-line tool; failures are only logged.
  void open();

 private:
  Dependencies dependencies_;
  BackgroundWork work_{"app.halvendrik.Vesk.claude-sign-in"};
};

}  // namespace vesk
