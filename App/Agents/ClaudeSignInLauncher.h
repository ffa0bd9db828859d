#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/TerminalLauncher.h"

namespace vesk {

class Notifier;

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
    // Tells the user that no terminal could be started (a title and a sentence).
    std::function<void(const std::string& title, const std::string& body)> reportFailure;
  };
  // The desktop's terminal, the user's home, $TMPDIR (else /tmp) and failure notices through
  // `notifier`.
  static Dependencies forThisMachine(std::shared_ptr<Notifier> notifier);

  explicit ClaudeSignInLauncher(Dependencies dependencies);

  static std::string scriptText(const std::string& claudePath);
  // Writes the script into a new private folder below `temporaryRoot`; throws std::system_error.
  static std::filesystem::path writeScript(const std::string& claudePath, const std::filesystem::path& temporaryRoot);

  // Does nothing without a Claude command-line tool. A script that cannot be written is only
  // logged; a terminal that cannot be started is reported as well.
  void open();

 private:
  Dependencies dependencies_;
  BackgroundWork work_{"app.halvendrik.Vesk.claude-sign-in"};
};

}  // namespace vesk
