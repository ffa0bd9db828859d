/*
 * Brings an agent link to a desktop app or, failing that, to a command-line tool in a terminal.
 * openSession and openAfterActivatingApp both ask the workspace for a handler first; with one, the
 * link is sent from the completion of opening the app. Without one, cli() decides whether a
 * terminal can serve. A link that neither can take still goes to openActivating, so that the
 * workspace's error leads to reportUnopened. The launcher's only state is its dependencies, and
 * callbacks carry a copy of it, so pending work does not need the original object.
 */
#include "App/Agents/AgentLauncher.h"

#include "App/FailureNotice.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Agents/SessionLink.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "PlatformUI/DesktopTerminalLauncher.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("app");
  return instance;
}

const char* yesNo(bool value) { return value ? "true" : "false"; }

// Whatever is not Claude is called Codex, so a further provider would need its own case here.
std::string agentName(Provider provider) { return provider == Provider::claude ? "Claude" : "Codex"; }

constexpr const char* kNoTerminal = "No terminal emulator could be started. Install one (for example xterm) or set $TERMINAL.";

}  // namespace

AgentLauncher::AgentLauncher(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

AgentLauncher::Dependencies AgentLauncher::forThisMachine(std::shared_ptr<Workspace> workspace, Scheduler& scheduler,
                                                          std::shared_ptr<Notifier> notifier) {
  Dependencies dependencies{AgentWorkspace::desktop(std::move(workspace)), &scheduler};
  // The lookup runs at each call, so the path is not fixed when the dependencies are built.
  dependencies.agentCLI = [](Provider provider) {
    return provider == Provider::claude ? AgentDetection::claudeCLIExecutable(Paths::home())
                                        : AgentDetection::codexExecutable(Paths::home());
  };
  dependencies.terminal = std::make_shared<DesktopTerminalLauncher>(DesktopTerminalLauncher::forThisMachine());
  // The callback owns a share of the notifier and keeps it alive for as long as a copy of the
  // dependencies exists.
  dependencies.reportFailure = [notifier = std::move(notifier)](const std::string& title, const std::string& body) {
    FailureNotice::show(*notifier, title, body);
  };
  return dependencies;
}

// Gives a path only when a terminal is available too, since the callers have no other way to run
// the tool. An installed tool without a terminal therefore counts as missing.
std::optional<std::string> AgentLauncher::cli(Provider provider) const {
  if (!dependencies_.agentCLI || !dependencies_.terminal || !dependencies_.terminal->isAvailable()) return std::nullopt;
  return dependencies_.agentCLI(provider);
}

void AgentLauncher::report(const std::string& title, const std::string& body) const {
  if (dependencies_.reportFailure) dependencies_.reportFailure(title, body);
}

// True means the link was dealt with, even when the terminal failed to start, because the user has
// been told by then. Returning false there would send the caller on to openActivating and could
// bring a second notice.
bool AgentLauncher::startInTerminal(const Url& url) const {
  const auto request = SessionLink::parseAgentNewSession(url);
  if (!request) return false;
  const auto executable = cli(request->provider);
  if (!executable) return false;
  std::vector<std::string> program{*executable};
  // The prompt stays one element: "fix the build" gives a program of two entries, the path and the
  // whole text. An empty prompt adds none, so the tool gets no empty argument.
  if (!request->prompt.empty()) program.push_back(request->prompt);
  if (dependencies_.terminal->runProgram(program, {})) {
    log().info("Agent started in a terminal: " + std::string(rawValue(request->provider)));
  } else {
    log().error("Starting the agent in a terminal failed");
    report(agentName(request->provider) + " did not start",
           kNoTerminal);
  }
  return true;
}

std::chrono::milliseconds AgentLauncher::linkDelay(Provider provider) {
  return provider == Provider::codex ? kCodexLinkDelay : kClaudeLinkDelay;
}

// Runs `task` after `delay` without blocking the main thread. The timer keeps itself alive until
// it has fired.
void AgentLauncher::after(std::chrono::milliseconds delay, std::function<void()> task) const {
  // The timer exists only once schedule() returns, after the callback has been built, so the
  // callback gets a shared slot that is filled afterwards. Moving the timer out of the slot when
  // it fires ends the ring in which they hold each other.
  auto holder = std::make_shared<std::unique_ptr<Scheduler::Timer>>();
  *holder = dependencies_.scheduler->schedule(delay, Scheduler::Duration::zero(),
                                              [holder, task = std::move(task)]() mutable {
                                                auto keep = std::move(*holder);  // released when this call returns
                                                task();
                                              });
}

// Opens the link even when no handler was found, because the error that comes back is what leads
// to the notice for the user.
void AgentLauncher::openActivating(const Url& url) const {
  auto workspace = dependencies_.workspace;
  auto handler = workspace->applicationForURL(url);
  if (handler) workspace->yieldActivation(*handler);
  auto launcher = *this;
  workspace->openURL(url, [launcher, url, workspace, handler](AgentWorkspace::Report report) {
    if (report.error) {
      log().error("Opening agent app failed: " + *report.error);
      launcher.reportUnopened(url, *report.error);
      return;
    }
    // Activation is tried only for a running app with a known handler. A false result is just
    // logged, since the link itself was opened.
    bool activated = report.running && handler && workspace->activate(*handler);
    log().info(std::string("Agent app opened, activated: ") + yesNo(activated));
  });
}

void AgentLauncher::openAfterActivatingApp(const Url& url, std::chrono::milliseconds delay) const {
  auto workspace = dependencies_.workspace;
  auto application = workspace->applicationForURL(url);
  if (!application) {
    // The terminal is tried before openActivating, which would otherwise report a failure for a
    // link the tool could have served.
    if (startInTerminal(url)) return;
    return openActivating(url);
  }
  workspace->yieldActivation(*application);
  auto launcher = *this;  // the completion may run after this launcher is gone
  workspace->openApplication(*application, [launcher, url, delay, application](AgentWorkspace::Report report) {
    auto appWorkspace = launcher.dependencies_.workspace;
    // An error is logged but does not end the attempt: the link is still sent below.
    if (report.error) log().error("Activating agent app failed: " + *report.error);
    bool activated = report.running && appWorkspace->activate(*application);
    log().info(std::string("Agent app activated before link: ") + yesNo(activated));
    auto open = [appWorkspace, url] { appWorkspace->openURL(url, [](AgentWorkspace::Report) {}); };
    // With the set delays, Claude's 0 ms opens the link at once and Codex's 500 ms goes through
    // the timer.
    if (delay > std::chrono::milliseconds::zero()) launcher.after(delay, open);
    else open();
  });
}

void AgentLauncher::openSession(const Url& url, const SessionResume& resume) const {
  if (dependencies_.workspace->applicationForURL(url)) return openAgentLink(url, resume.provider);
  const auto executable = cli(resume.provider);
  // Nothing can resume the session here, so the link is tried after all and its failure reaches
  // the user through openActivating.
  if (!executable) return openAgentLink(url, resume.provider);
  const auto command = resume.command(*executable);
  // A refused id ends in a notice and not in the link, as it is already known that no app handles
  // the link.
  if (!command) {
    log().error("Session id refused for the command line: " + Log::secret(resume.sessionID));
    return report(agentName(resume.provider) + " did not open",
                  "The session's id cannot be handed to the " + std::string(rawValue(resume.provider)) +
                      " command-line tool.");
  }
  // An empty path stands for a session with no recorded folder.
  if (dependencies_.terminal->runProgram(*command, resume.folder.value_or(std::filesystem::path()))) {
    log().info("Session resumed in a terminal: " + std::string(rawValue(resume.provider)));
    return;
  }
  log().error("Resuming the session in a terminal failed");
  report(agentName(resume.provider) + " did not open",
         kNoTerminal);
}

// An empty prompt is enough to form the link and learn who handles it; nothing is opened.
bool AgentLauncher::canStartSession(Provider provider) const {
  auto url = SessionLink::newSessionURL(provider, "");
  return url && (dependencies_.workspace->applicationForURL(*url).has_value() || cli(provider).has_value());
}

// Finds the agent by comparing the link's scheme with that of each agent's own new-session link.
void AgentLauncher::reportUnopened(const Url& url, const std::string& error) const {
  const std::string scheme = url.scheme;
  for (Provider provider : {Provider::claude, Provider::codex}) {
    if (scheme != SessionLink::newSessionURL(provider, "")->scheme) continue;
    // A new-session link could also have gone to the tool through startInTerminal, so its text
    // names both missing ways; other links name only the app.
    const std::string body = SessionLink::parseAgentNewSession(url)
                                 ? "Neither an app for " + scheme + ": links nor the " +
                                       std::string(rawValue(provider)) + " command-line tool was found on this computer."
                                 : "No app on this computer opens " + scheme + ": links.";
    report(agentName(provider) + " did not open", body);
    return;
  }
  // The scheme belongs to neither agent, so the workspace's own error is all there is to tell.
  report("The link did not open", error);
}

}  // namespace vesk
