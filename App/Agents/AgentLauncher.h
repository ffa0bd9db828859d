#pragma once
#include <chrono>
#include <memory>

#include "App/Agents/AgentWorkspace.h"
#include "Core/Usage/Provider.h"
#include "Platform/Url.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

class Workspace;

// Opens a session link or a new-session link in the agent's own app: the app is started (or
// found running) first, and only once it reports back — for Codex after a further short wait —
// does it receive the link. Nothing is reported to callers; failures go to the log. Main thread.
class AgentLauncher {
 public:
  struct Dependencies {
    std::shared_ptr<AgentWorkspace> workspace;
    Scheduler* scheduler = nullptr;  // must outlive the launcher's timers
  };
  // The desktop's workspace and the main scheduler.
  static Dependencies forThisMachine(std::shared_ptr<Workspace> workspace);

  explicit AgentLauncher(Dependencies dependencies);

  // The wait between the agent app running and its link: Codex needs a moment, Claude none.
  static constexpr std::chrono::milliseconds kCodexLinkDelay{500};
  static constexpr std::chrono::milliseconds kClaudeLinkDelay{0};
  static std::chrono::milliseconds linkDelay(Provider provider);

  void openAfterActivatingApp(const Url& url, std::chrono::milliseconds linkDelay) const;
  // A session or new-session link of `provider`, with its agent's delay.
  void openAgentLink(const Url& url, Provider provider) const { openAfterActivatingApp(url, linkDelay(provider)); }

  // Whether the agent's new-session link can be formed and an installed application opens it;
  // the hand-off buttons offer only such agents.
  bool canStartSession(Provider provider) const;

 private:
  void openActivating(const Url& url) const;
  void after(std::chrono::milliseconds delay, std::function<void()> task) const;

  Dependencies dependencies_;
};

}  // namespace vesk
