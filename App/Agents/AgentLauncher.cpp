#include "App/Agents/AgentLauncher.h"

#include "Core/Agents/SessionLink.h"
#include "Platform/Log.h"

namespace vesk::AgentLauncher {
namespace {

struct Environment {
  std::shared_ptr<AgentWorkspace> workspace;
  Scheduler* scheduler = nullptr;
};

Environment& environment() {
  static Environment current;
  return current;
}

AgentWorkspace& workspace() {
  auto& env = environment();
  if (!env.workspace) env.workspace = AgentWorkspace::desktop();
  return *env.workspace;
}

Scheduler& scheduler() {
  auto& env = environment();
  return env.scheduler ? *env.scheduler : Scheduler::main();
}

const Log& log() {
  static const Log instance("app");
  return instance;
}

const char* yesNo(bool value) { return value ? "true" : "false"; }

// Runs `task` after `delay` without blocking the main thread. The timer keeps itself alive until
// it has fired.
void after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto holder = std::make_shared<std::unique_ptr<Scheduler::Timer>>();
  *holder = scheduler().schedule(delay, Scheduler::Duration::zero(), [holder, task = std::move(task)]() mutable {
    auto keep = std::move(*holder);  // released when this call returns
    task();
  });
}

void openActivating(const Url& url) {
  auto handler = workspace().applicationForURL(url);
  if (handler) workspace().yieldActivation(*handler);
  workspace().openURL(url, [handler](AgentWorkspace::Report report) {
    if (report.error) {
      log().error("Opening agent app failed: " + *report.error);
      return;
    }
    bool activated = report.running && handler && workspace().activate(*handler);
    log().info(std::string("Agent app opened, activated: ") + yesNo(activated));
  });
}

}  // namespace

std::chrono::milliseconds linkDelay(Provider provider) {
  return provider == Provider::codex ? kCodexLinkDelay : kClaudeLinkDelay;
}

void openAfterActivatingApp(const Url& url, std::chrono::milliseconds delay) {
  auto application = workspace().applicationForURL(url);
  if (!application) return openActivating(url);
  workspace().yieldActivation(*application);
  workspace().openApplication(*application, [url, delay, application](AgentWorkspace::Report report) {
    if (report.error) log().error("Activating agent app failed: " + *report.error);
    bool activated = report.running && workspace().activate(*application);
    log().info(std::string("Agent app activated before link: ") + yesNo(activated));
    auto open = [url] { workspace().openURL(url, [](AgentWorkspace::Report) {}); };
    if (delay > std::chrono::milliseconds::zero()) after(delay, open);
    else open();
  });
}

bool canStartSession(Provider provider) {
  auto url = SessionLink::newSessionURL(provider, "");
  return url && workspace().applicationForURL(*url).has_value();
}

void setEnvironment(std::shared_ptr<AgentWorkspace> workspace, Scheduler* scheduler) {
  environment() = Environment{std::move(workspace), scheduler};
}

}  // namespace vesk::AgentLauncher
