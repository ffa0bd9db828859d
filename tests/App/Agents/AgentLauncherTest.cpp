#include "App/Agents/AgentLauncher.h"

#include <gtest/gtest.h>


#include "Core/Agents/SessionLink.h"
#include "PlatformUI/Workspace.h"
#include "tests/support/FakeApplicationCatalog.h"
#include "tests/support/FakeTerminalLauncher.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

class FakeWorkspace final : public AgentWorkspace {
 public:
  std::optional<DesktopEntry> handler;
  std::vector<std::string> events;
  std::vector<std::function<void(Report)>> launches;
  std::vector<std::function<void(Report)>> opens;
  Report openResult{std::nullopt, true};

  std::optional<DesktopEntry> applicationForURL(const Url& url) const override {
    (void)url;
    return handler;
  }
  void yieldActivation(const DesktopEntry& app) override { events.push_back("yield " + app.id); }
  void openApplication(const DesktopEntry& app, std::function<void(Report)> done) override {
    events.push_back("launch " + app.id);
    launches.push_back(std::move(done));
  }
  void openURL(const Url& url, std::function<void(Report)> done) override {
    events.push_back("open " + url.toString());
    opens.push_back(std::move(done));
  }
  bool activate(const DesktopEntry& app) override {
    events.push_back("activate " + app.id);
    return true;
  }
};

struct AgentLauncherTest : ::testing::Test {
  // The fake keeps every completion it was handed, and each holds the launcher's workspace.
  ~AgentLauncherTest() override {
    workspace->launches.clear();
    workspace->opens.clear();
  }
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  ManualScheduler scheduler;
  AgentLauncher launcher{{workspace, &scheduler}};
  size_t linkOpens() const {
    return static_cast<size_t>(std::count_if(workspace->events.begin(), workspace->events.end(),
                                             [](const std::string& e) { return e.starts_with("open "); }));
  }
  DesktopEntry app{"agent.desktop", "/apps/agent.desktop", "Agent", "agent %u", "", {}};
};

}  // namespace

TEST_F(AgentLauncherTest, ClaudeLinkFollowsTheAppAtOnce) {
  workspace->handler = app;
  auto url = *SessionLink::newSessionURL(Provider::claude, "hi");
  testing::internal::CaptureStderr();
  launcher.openAfterActivatingApp(url, AgentLauncher::linkDelay(Provider::claude));
  EXPECT_EQ(workspace->events, (std::vector<std::string>{"yield agent.desktop", "launch agent.desktop"}));
  workspace->launches.at(0)({std::nullopt, true});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(workspace->events.back(), "open claude://code/new?q=hi");
  EXPECT_NE(log.find("Agent app activated before link: true"), std::string::npos) << log;
}

TEST_F(AgentLauncherTest, CodexLinkWaitsHalfASecondAfterTheApp) {
  workspace->handler = app;
  launcher.openAfterActivatingApp(*SessionLink::codexURL("t-1"), AgentLauncher::linkDelay(Provider::codex));
  scheduler.advance(5s);
  EXPECT_EQ(linkOpens(), 0u);  // nothing before the app reported back
  workspace->launches.at(0)({std::nullopt, true});
  scheduler.advance(499ms);
  EXPECT_EQ(linkOpens(), 0u);
  scheduler.advance(1ms);
  EXPECT_EQ(workspace->events.back(), "open codex://threads/t-1");
}

TEST_F(AgentLauncherTest, AFailedLaunchIsLoggedAndTheLinkStillFollows) {
  workspace->handler = app;
  testing::internal::CaptureStderr();
  launcher.openAfterActivatingApp(*SessionLink::codexURL("t-1"), 500ms);
  workspace->launches.at(0)({"Could not start agent", false});
  scheduler.advance(500ms);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Activating agent app failed: Could not start agent"), std::string::npos) << log;
  EXPECT_NE(log.find("Agent app activated before link: false"), std::string::npos) << log;
  EXPECT_EQ(linkOpens(), 1u);
  EXPECT_EQ(std::count(workspace->events.begin(), workspace->events.end(), "activate agent.desktop"), 0);
}

TEST_F(AgentLauncherTest, WithoutAHandlerTheLinkGoesTheDirectWay) {
  testing::internal::CaptureStderr();
  launcher.openAfterActivatingApp(*SessionLink::codexURL("t-1"), 500ms);
  EXPECT_EQ(workspace->events, (std::vector<std::string>{"open codex://threads/t-1"}));
  workspace->opens.at(0)({"xdg-open exited with status 4", false});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Opening agent app failed: xdg-open exited with status 4"), std::string::npos) << log;
  EXPECT_TRUE(workspace->launches.empty());
}

TEST_F(AgentLauncherTest, CanStartSessionNeedsAnInstalledHandler) {
  EXPECT_FALSE(launcher.canStartSession(Provider::claude));
  EXPECT_FALSE(launcher.canStartSession(Provider::codex));
  workspace->handler = app;
  EXPECT_TRUE(launcher.canStartSession(Provider::codex));
}

// Without an app for the agent's links, a new-session link runs the agent's command-line tool in
// a terminal, the prompt as its one argument; what cannot open at all is told to the user.
TEST(AgentLauncherCommandLine, NewSessionsRunTheToolInATerminalAndFailuresAreTold) {
  struct Case {
    const char* what;
    bool handler;
    bool cliInstalled;
    bool terminal;
    std::string prompt;
    std::vector<std::vector<std::string>> programs;  // what the terminal ran
    bool canStart;
    const char* failure;  // the title the user is shown, or none
  };
  const std::string prompt = "CPU at 98%; why? \"$(id)\"";
  const Case cases[] = {
      {"tool and terminal", false, true, true, prompt, {{"/opt/bin/claude", prompt}}, true, nullptr},
      {"no prompt: the tool alone", false, true, true, "", {{"/opt/bin/claude"}}, true, nullptr},
      {"the app wins", true, true, true, prompt, {}, true, nullptr},
      {"no tool", false, false, true, prompt, {}, false, "Claude did not open"},
      {"no terminal", false, true, false, prompt, {}, false, "Claude did not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto workspace = std::make_shared<FakeWorkspace>();
    if (c.handler) workspace->handler = DesktopEntry{"claude.desktop", "/apps/claude.desktop", "Claude", "claude %u", "", {}};
    auto terminal = std::make_shared<test::FakeTerminalLauncher>();
    terminal->available = c.terminal;
    std::vector<std::string> failures;
    ManualScheduler scheduler;
    AgentLauncher::Dependencies dependencies{workspace, &scheduler};
    dependencies.agentCLI = [&](Provider provider) -> std::optional<std::string> {
      if (!c.cliInstalled) return std::nullopt;
      return "/opt/bin/" + std::string(rawValue(provider));
    };
    dependencies.terminal = terminal;
    dependencies.reportFailure = [&](const std::string& title, const std::string&) { failures.push_back(title); };
    AgentLauncher launcher(dependencies);
    EXPECT_EQ(launcher.canStartSession(Provider::claude), c.canStart);
    testing::internal::CaptureStderr();
    launcher.openAgentLink(*SessionLink::newSessionURL(Provider::claude, c.prompt), Provider::claude);
    // A link handed to the desktop fails there when nothing takes it.
    for (auto& open : workspace->opens) open({"no application opens claude: links", false});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(terminal->programs, c.programs);
    EXPECT_EQ(failures, c.failure ? std::vector<std::string>{c.failure} : std::vector<std::string>{});
    workspace->launches.clear();
    workspace->opens.clear();
  }
}

TEST(AgentLauncherDesktop, HandlersComeFromDesktopEntries) {
  test::TempHome home;
  const DesktopEntries::Directories directories{{home.root() / "etc"}, {home.root() / "data"}, {}};
  auto catalog = std::make_shared<test::FakeApplicationCatalog>();
  auto workspace = std::make_shared<Workspace>(Workspace::Dependencies{catalog, [](const QString&, const QStringList&) { return true; }});
  ManualScheduler scheduler;
  const AgentLauncher launcher({AgentWorkspace::desktop(workspace), &scheduler});
  EXPECT_FALSE(launcher.canStartSession(Provider::codex));
  test::writeText(home.root() / "data/applications/codex-desktop.desktop",
                  "[Desktop Entry]\nType=Application\nName=Codex\nExec=codex-desktop %u\n"
                  "MimeType=x-scheme-handler/codex;\n");
  catalog->catalog = DesktopEntries::Catalog::read(directories);
  EXPECT_TRUE(launcher.canStartSession(Provider::codex));
  EXPECT_FALSE(launcher.canStartSession(Provider::claude));
}
