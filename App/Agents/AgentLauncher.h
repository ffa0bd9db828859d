#pragma once
#include <chrono>
#include <memory>

#include "App/Agents/AgentWorkspace.h"
#include "Core/Usage/Provider.h"
#include "Platform/Url.h"
#include "PlatformUI/Scheduler.h"

// Opens a session link or a new-session link in the agent's own app: the app is started (or
// found running) first, and only once it reports back — for Codex after a further short wait —
// does it receive the link. Nothing is reported to callers; failures go to the log. Main thread.
namespace vesk::AgentLauncher {

// The wait between the agent app running and its link: Codex needs a moment, Claude none.
inline constexpr std::chrono::milliseconds kCodexLinkDelay{500};
inline constexpr std::chrono::milliseconds kClaudeLinkDelay{0};
std::chrono::milliseconds linkDelay(Provider provider);

void openAfterActivatingApp(const Url& url, std::chrono::milliseconds linkDelay);

// Whether the agent's new-session link can be formed and an installed application opens it;
// the hand-off buttons offer only such agents.
bool canStartSession(Provider provider);

// Swaps the desktop and the timer source, for tests; none restores the real ones.
void setEnvironment(std::shared_ptr<AgentWorkspace> workspace, Scheduler* scheduler);

}  // namespace vesk::AgentLauncher
