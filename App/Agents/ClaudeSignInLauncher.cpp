/*
 * Runs Claude's sign-in command in a terminal by way of a generated shell script. The work has two
 * halves: a background step finds the tool and writes the script, then a result step hands the
 * script's path to the terminal. An empty path passed between them means there is nothing to run.
 * Both halves capture copies of the dependencies they need and not the launcher itself.
 */
#include "App/Agents/ClaudeSignInLauncher.h"

#include <stdlib.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "App/FailureNotice.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Sessions/HookConfig.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "PlatformUI/DesktopTerminalLauncher.h"

namespace vesk {
namespace fs = std::filesystem;

ClaudeSignInLauncher::ClaudeSignInLauncher(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

ClaudeSignInLauncher::Dependencies ClaudeSignInLauncher::forThisMachine(std::shared_ptr<Notifier> notifier) {
  // The closure shares ownership of the notifier, so it can still report after the caller has
  // dropped its own pointer.
  return {std::make_shared<DesktopTerminalLauncher>(DesktopTerminalLauncher::forThisMachine()), Paths::home(),
          Paths::temporaryFolder(),
          [notifier = std::move(notifier)](const std::string& title, const std::string& body) {
            FailureNotice::show(*notifier, title, body);
          }};
}

std::string ClaudeSignInLauncher::scriptText(const std::string& claudePath) {
  // Quoting keeps a path with spaces, such as "/home/a b/claude", one word for the shell. With
  // exec the tool replaces the shell, so no extra process waits behind the sign-in.
  return "#!/bin/sh\nclear\nexec " + HookConfig::shellQuoted(claudePath) + " auth login\n";
}

fs::path ClaudeSignInLauncher::writeScript(const std::string& claudePath, const fs::path& temporaryRoot) {
  std::string folder = (temporaryRoot / "vesk-claude-sign-in.XXXXXX").string();
  // mkdtemp replaces the X characters in the string's own buffer, so from here on the folder
  // variable holds the real name.
  if (!::mkdtemp(folder.data())) {
    throw std::system_error(errno, std::generic_category(), "cannot create a folder in " + temporaryRoot.string());
  }
  const fs::path script = fs::path(folder) / kScriptName;
  // Mode 0700 makes the script executable, and readable by its owner only.
  AtomicFile::write(script, scriptText(claudePath), 0700);
  return script;
}

void ClaudeSignInLauncher::open() {
  work_.run(
      nullptr,
      [home = dependencies_.home, temporaryRoot = dependencies_.temporaryRoot](std::stop_token) -> std::optional<fs::path> {
        const auto claude = AgentDetection::claudeCLIExecutable(home);
        // A missing tool and a failed write both give an empty path, which the result step passes
        // over without a notice.
        if (!claude) return std::nullopt;
        try {
          return writeScript(*claude, temporaryRoot);
        } catch (const std::exception& error) {
          Log("claude").error(std::string("Claude sign-in script write failed: ") + error.what());
          return std::nullopt;
        }
      },
      [terminal = dependencies_.terminal, report = dependencies_.reportFailure](std::optional<fs::path> script) {
        if (script && !terminal->run(*script)) {
          Log("claude").error("Opening Claude sign-in in a terminal failed: no terminal emulator was found.");
          report("Claude sign-in did not open",
                 "No terminal emulator could be started. Install one (for example xterm) or set $TERMINAL, or run "
                 "claude auth login yourself.");
        }
      });
}

}  // namespace vesk
