#include "App/Agents/AgentLauncher.h"

#include "Core/Agents/SessionLink.h"
#include "Platform/Log.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("app");
  return instance;
}

const char* yesNo(bool value) { return value ? "true" : "false"; }

}  // namespace

AgentLauncher::AgentLauncher(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

AgentLauncher::Dependencies AgentLauncher::forThisMachine(std::shared_ptr<Workspace> workspace) {
  return {AgentWorkspace::desktop(std::move(workspace)), &Scheduler::main()};
}

std::chrono::milliseconds AgentLauncher::linkDelay(Provider provider) {
  return provider == Provider::codex ? kCodexLinkDelay : kClaudeLinkDelay;
}

// Runs `task` after `delay` without blocking the main thread. The timer keeps itself alive until
// it has fired.
void AgentLauncher::after(std::chrono::milliseconds delay, std::function<void()> task) const {
  auto holder = std::make_shared<std::unique_ptr<Scheduler::Timer>>();
  *holder = dependencies_.scheduler->schedule(delay, Scheduler::Duration::zero(),
                                              [holder, task = std::move(task)]() mutable {
                                                auto keep = std::move(*holder);  // released when this call returns
                                                task();
                                              });
}

void AgentLauncher::openActivating(const Url& url) const {
  auto workspace = dependencies_.workspace;
  auto handler = workspace->applicationForURL(url);
  if (handler) workspace->yieldActivation(*handler);
  workspace->openURL(url, [workspace, handler](AgentWorkspace::Report report) {
    if (report.error) {
      log().error("Opening agent app failed: " + *report.error);
      return;
    }
    bool activated = report.running && handler && workspace->activate(*handler);
    log().info(std::string("Agent app opened, activated: ") + yesNo(activated));
  });
}

void AgentLauncher::openAfterActivatingApp(const Url& url, std::chrono::milliseconds delay) const {
  auto workspace = dependencies_.workspace;
  auto application = workspace->applicationForURL(url);
  if (!application) return openActivating(url);
  workspace->yieldActivation(*application);
  auto launcher = *this;  // the completion may run after this launcher is gone
  workspace->openApplication(*application, [launcher, url, delay, application](AgentWorkspace::Report report) {
    auto workspace = launcher.dependencies_.workspace;
    if (report.error) log().error("Activating agent app failed: " + *report.error);
    bool activated = report.running && workspace->activate(*application);
    log().info(std::string("Agent app activated before link: ") + yesNo(activated));
    auto open = [workspace, url] { workspace->openURL(url, [](AgentWorkspace::Report) {}); };
    if (delay > std::chrono::milliseconds::zero()) launcher.after(delay, open);
    else open();
  });
}

bool AgentLauncher::canStartSession(Provider provider) const {
  auto url = SessionLink::newSessionURL(provider, "");
  return url && dependencies_.workspace->applicationForURL(*url).has_value();
}

}  // namespace vesk
