#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Agents/AgentWorkspace.h"
#include "Core/Agents/SessionResume.h"
#include "Core/Usage/Provider.h"
#include "Platform/Url.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/TerminalLauncher.h"

namespace vesk {

class Notifier;
class Workspace;

// Opens a session link or a new-session link in the agent's own app: the app is started (or
// found running) first, and only once it reports back — for Codex after a further short wait —
// does it receive the link. Where no app handles the agent's links (the usual case on Linux,
// where people use the command-line agents), a new-session link opens the user's terminal
// running the agent's command-line tool with the prompt as its one argument, and a recorded
// session is resumed there by the tool, in the session's folder. Nothing is
// reported to callers; failures go to the log, and those the user must hear of (nothing could
// take the link) to reportFailure. Main thread.
class AgentLauncher {
 public:
  struct Dependencies {
    std::shared_ptr<AgentWorkspace> workspace;
    Scheduler* scheduler = nullptr;  // must outlive the launcher's timers
    // The path of the agent's command-line tool; none when it is not installed.
    std::function<std::optional<std::string>(Provider)> agentCLI;
    std::shared_ptr<TerminalLauncher> terminal;
    // Tells the user why nothing opened (a title and a sentence).
    std::function<void(const std::string& title, const std::string& body)> reportFailure;
  };
  // The desktop's workspace and terminal, the main loop's `scheduler`, and failure notices
  // through `notifier`.
  static Dependencies forThisMachine(std::shared_ptr<Workspace> workspace, Scheduler& scheduler,
                                     std::shared_ptr<Notifier> notifier);

  explicit AgentLauncher(Dependencies dependencies);

  // The wait between the agent app running and its link: Codex needs a moment, Claude none.
  static constexpr std::chrono::milliseconds kCodexLinkDelay{500};
  static constexpr std::chrono::milliseconds kClaudeLinkDelay{0};
  static std::chrono::milliseconds linkDelay(Provider provider);

  void openAfterActivatingApp(const Url& url, std::chrono::milliseconds linkDelay) const;
  // A session or new-session link of `provider`, with its agent's delay.
  void openAgentLink(const Url& url, Provider provider) const { openAfterActivatingApp(url, linkDelay(provider)); }
  // A recorded session: its link where an application opens it, else the agent's command-line
  // tool resuming it in a terminal, in the session's folder; else the link, whose failure is told.
  void openSession(const Url& url, const SessionResume& resume) const;

  // Whether the agent's new-session link can be formed and an installed application opens it,
  // or else its command-line tool and a terminal exist; the hand-off buttons offer only such
  // agents.
  bool canStartSession(Provider provider) const;

 private:
  void openActivating(const Url& url) const;
  // The new-session link run by the agent's command-line tool in a terminal; false when the
  // tool or a terminal is missing.
  bool startInTerminal(const Url& url) const;
  std::optional<std::string> cli(Provider provider) const;
  void report(const std::string& title, const std::string& body) const;
  void reportUnopened(const Url& url, const std::string& error) const;
  void after(std::chrono::milliseconds delay, std::function<void()> task) const;

  Dependencies dependencies_;
};

}  // namespace vesk
