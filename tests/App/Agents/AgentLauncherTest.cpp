/*
 * Checks how a link or a recorded session reaches an agent: through the desktop app that takes its
 * links, or else through its command-line tool in a terminal. The first group of tests drives
 * AgentLauncher over a fake workspace that keeps the completions, so a test decides when a launch
 * or an open ends, and a manual scheduler moves the time. The command-line tables add a fake
 * terminal and collect the failures told to the user. The last two tests use the real Workspace,
 * one with scripts run as processes and one with desktop entries read from disk.
 */
#include "App/Agents/AgentLauncher.h"

#include <gtest/gtest.h>


#include "App/Agents/AgentUpkeep.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Agents/SessionLink.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/Defaults.h"
#include "PlatformUI/DesktopTerminalLauncher.h"
#include "PlatformUI/Workspace.h"
#include "tests/support/FakeApplicationCatalog.h"
#include "tests/support/FakeTerminalLauncher.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Writes each request down as a verb and an id or link in one shared list, so a test can check the
// order across different calls. Nothing completes by itself: the completions wait in `launches`
// and `opens`, in call order, until a test calls them.
class FakeWorkspace final : public AgentWorkspace {
 public:
  // Empty means that no app takes the agents' links. It can be changed after the launcher is
  // built.
  std::optional<DesktopEntry> handler;
  std::vector<std::string> events;
  std::vector<std::function<void(Report)>> launches;
  std::vector<std::function<void(Report)>> opens;
  Report openResult{std::nullopt, true};

  std::optional<DesktopEntry> applicationForURL(const Url& url) const override {
    (void)url;
    // The same answer for any link, so one handler stands for both agents.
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
    // Recorded so that a test can also show that no activation was asked for.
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
  // The workspace and the scheduler are declared before the launcher because its initializer uses
  // both.
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  ManualScheduler scheduler;
  AgentLauncher launcher{{workspace, &scheduler}};
  // Counts links only; launches and activations are recorded under other words.
  size_t linkOpens() const {
    return static_cast<size_t>(std::count_if(workspace->events.begin(), workspace->events.end(),
                                             [](const std::string& e) { return e.starts_with("open "); }));
  }
  DesktopEntry app{"agent.desktop", "/apps/agent.desktop", "Agent", "agent %u", "", {}};
};

// A launcher over a fake desktop: an app for the agents' links when `handler`, their tools in
// /opt/bin when `toolsInstalled`, a terminal when `terminalAvailable`; the titles of the
// failures told to the user are kept.
struct CommandLineDesktop {
  CommandLineDesktop(bool handler, bool toolsInstalled, bool terminalAvailable)
      : launcher([&] {
          // A lambda builds the dependencies because the fakes need setting up before the launcher
          // gets them. It can use the other members only because they are declared, and so
          // constructed, ahead of `launcher`.
          if (handler) workspace->handler = DesktopEntry{"claude.desktop", "/apps/claude.desktop", "Claude", "claude %u", "", {}};
          terminal->available = terminalAvailable;
          AgentLauncher::Dependencies dependencies{workspace, &scheduler};
          // The flag is captured by value, since this function is called long after the
          // constructor and its parameters are gone.
          dependencies.agentCLI = [toolsInstalled](Provider provider) -> std::optional<std::string> {
            if (!toolsInstalled) return std::nullopt;
            // For Provider::claude this gives "/opt/bin/claude", the path the tables below expect.
            return "/opt/bin/" + std::string(rawValue(provider));
          };
          dependencies.terminal = terminal;
          // Holds `this`, so a desktop has to stay where it was built and must not be copied or
          // moved.
          dependencies.reportFailure = [this](const std::string& title, const std::string&) { failures.push_back(title); };
          return dependencies;
        }()) {}
  // The workspace owns completions that in turn hold the workspace. Clearing them breaks that
  // circle, which would otherwise keep both alive.
  ~CommandLineDesktop() {
    workspace->launches.clear();
    workspace->opens.clear();
  }
  // A link handed to the desktop fails there when nothing takes it.
  void failOpens() {
    // Does nothing when no link was handed to the desktop, so the tests can call it in each case.
    for (auto& open : workspace->opens) open({"no application opens claude: links", false});
  }

  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  std::shared_ptr<test::FakeTerminalLauncher> terminal = std::make_shared<test::FakeTerminalLauncher>();
  std::vector<std::string> failures;
  ManualScheduler scheduler;
  AgentLauncher launcher;
};

}  // namespace

// The app is brought up first and the link is sent from its completion. The scheduler isn't moved
// here at all, so the link has to go out without any wait.
TEST_F(AgentLauncherTest, ClaudeLinkFollowsTheAppAtOnce) {
  workspace->handler = app;
  auto url = *SessionLink::newSessionURL(Provider::claude, "hi");
  // The launcher's log goes to stderr, which is captured to check its lines.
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
  // Five seconds is ten times the delay. That still no link went out shows that the delay counts
  // from the app's report, not from the launch.
  scheduler.advance(5s);
  EXPECT_EQ(linkOpens(), 0u);  // nothing before the app reported back
  workspace->launches.at(0)({std::nullopt, true});
  // 499 ms is one short of the delay, and the next millisecond completes it.
  scheduler.advance(499ms);
  EXPECT_EQ(linkOpens(), 0u);
  scheduler.advance(1ms);
  EXPECT_EQ(workspace->events.back(), "open codex://threads/t-1");
}

TEST_F(AgentLauncherTest, AFailedLaunchIsLoggedAndTheLinkStillFollows) {
  workspace->handler = app;
  testing::internal::CaptureStderr();
  launcher.openAfterActivatingApp(*SessionLink::codexURL("t-1"), 500ms);
  // The failed launch reports back like a good one, only with a message and false, and the same
  // delay then runs.
  workspace->launches.at(0)({"Could not start agent", false});
  scheduler.advance(500ms);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Activating agent app failed: Could not start agent"), std::string::npos) << log;
  EXPECT_NE(log.find("Agent app activated before link: false"), std::string::npos) << log;
  EXPECT_EQ(linkOpens(), 1u);
  // An app that failed to start is not activated afterwards either.
  EXPECT_EQ(std::count(workspace->events.begin(), workspace->events.end(), "activate agent.desktop"), 0);
}

TEST_F(AgentLauncherTest, WithoutAHandlerTheLinkGoesTheDirectWay) {
  testing::internal::CaptureStderr();
  launcher.openAfterActivatingApp(*SessionLink::codexURL("t-1"), 500ms);
  // The only event: with no app to bring forward there is nothing to yield to or launch, and the
  // 500 ms don't apply.
  EXPECT_EQ(workspace->events, (std::vector<std::string>{"open codex://threads/t-1"}));
  workspace->opens.at(0)({"xdg-open exited with status 4", false});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Opening agent app failed: xdg-open exited with status 4"), std::string::npos) << log;
  EXPECT_TRUE(workspace->launches.empty());
}

TEST_F(AgentLauncherTest, CanStartSessionNeedsAnInstalledHandler) {
  // This fixture supplies neither a tool lookup nor a terminal, so the handler alone decides the
  // answer. It is asked for anew on each call, as setting it on the finished launcher changes the
  // result.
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
    // One entry for each run, and in it the program followed by its arguments.
    std::vector<std::vector<std::string>> programs;  // what the terminal ran
    bool canStart;
    const char* failure;  // the title the user is shown, or none
  };
  // Full of characters that a shell would act on: a semicolon, a question mark, quotes and a
  // command substitution. It has to arrive as one argument with not a character changed.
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
    // A new desktop for each case, so programs and failures can't carry over.
    CommandLineDesktop desktop(c.handler, c.cliInstalled, c.terminal);
    EXPECT_EQ(desktop.launcher.canStartSession(Provider::claude), c.canStart);
    // The log isn't checked here; capturing it only keeps it out of the test's output.
    testing::internal::CaptureStderr();
    desktop.launcher.openAgentLink(*SessionLink::newSessionURL(Provider::claude, c.prompt), Provider::claude);
    // Matters where there is no tool or no terminal: the link then goes to the desktop, and its
    // failure there is what the user is told. In "the app wins" the launch hasn't reported back,
    // so no link is open yet and nothing fails.
    desktop.failOpens();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(desktop.terminal->programs, c.programs);
    // Comparing whole lists also proves that a failure is told once and not twice.
    EXPECT_EQ(desktop.failures, c.failure ? std::vector<std::string>{c.failure} : std::vector<std::string>{});
  }
}

// Without an app for the agent's links, a recorded session is resumed by the agent's tool in a
// terminal, in the session's folder; an id the tool would read as an option is never passed.
TEST(AgentLauncherCommandLine, RecordedSessionsResumeInTheirFolder) {
  struct Case {
    const char* what;
    bool handler;
    bool terminal;
    SessionResume resume;
    std::vector<std::vector<std::string>> programs;  // what the terminal ran
    // One folder for each run. An empty path stands for a session whose folder isn't known.
    std::vector<fs::path> folders;                   // where
    const char* failure;                             // the title the user is shown, or none
  };
  // The two tools resume differently: claude takes the option --resume, codex the subcommand
  // resume. The id "-p" is turned down although both tool and terminal are there, since claude
  // would take it for an option.
  const Case cases[] = {
      {"claude", false, true, {Provider::claude, "5e1f-a", fs::path("/home/u/proj")},
       {{"/opt/bin/claude", "--resume", "5e1f-a"}}, {"/home/u/proj"}, nullptr},
      {"codex, folder unknown", false, true, {Provider::codex, "0199-b", std::nullopt},
       {{"/opt/bin/codex", "resume", "0199-b"}}, {fs::path()}, nullptr},
      {"the app wins", true, true, {Provider::claude, "5e1f-a", fs::path("/p")}, {}, {}, nullptr},
      {"an option for an id", false, true, {Provider::claude, "-p", std::nullopt}, {}, {}, "Claude did not open"},
      {"no terminal", false, false, {Provider::claude, "5e1f-a", std::nullopt}, {}, {}, "Claude did not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandLineDesktop desktop(c.handler, true, c.terminal);
    testing::internal::CaptureStderr();
    // The link is the same in each case, even the codex one. Which tool runs, with which id and
    // where, comes from the resume data.
    desktop.launcher.openSession(*Url::parse("claude://"), c.resume);
    desktop.failOpens();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(desktop.terminal->programs, c.programs);
    EXPECT_EQ(desktop.terminal->folders, c.folders);
    EXPECT_EQ(desktop.failures, c.failure ? std::vector<std::string>{c.failure} : std::vector<std::string>{});
    if (c.handler) {
      // Still the last event, because the launch is not completed here and the link waits for it.
      EXPECT_EQ(desktop.workspace->events.back(), "launch claude.desktop");
    }
  }
}

// The whole way from a click on a session row: the row's link, the recorded session, the folder
// from Claude Code's transcript, a terminal on the search path and the `claude` found there.
TEST(AgentLauncherCommandLine, AClickOnASessionRowRunsClaudeResumeInTheSessionsFolder) {
  test::qtApp();
  test::TempHome temp;
  const fs::path bin = temp.root() / "bin";
  const fs::path record = temp.root() / "claude-ran";
  const fs::path project = temp.root() / "work/my proj";
  fs::create_directories(project);
  // A terminal that runs what follows its "-e", and a claude that records its arguments and folder.
  test::writeText(bin / "xterm", "#!/bin/sh\n[ \"$1\" = -e ] || exit 9\nshift\nexec \"$@\"\n");
  // Writes to a temporary name and renames it at the end, so once the record exists it is complete
  // and can be read at once.
  test::writeText(bin / "claude", "#!/bin/sh\n{ printf '%s\\n' \"$@\"; pwd; } > '" + record.string() + ".tmp'\nmv '" +
                                      record.string() + ".tmp' '" + record.string() + "'\n");
  // Both scripts must be executable, or neither the search for programs nor the start would accept
  // them.
  for (const char* name : {"xterm", "claude"}) fs::permissions(bin / name, fs::perms::owner_all);
  const std::string id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  // The project folder's name holds only "-work-my-proj", without the temporary root, so the real
  // folder can come only from "cwd". That stands in the second line; the first has none and has to
  // be passed over.
  test::writeText(temp.home() / ".claude/projects/-work-my-proj" / (id + ".jsonl"),
                  "{\"type\":\"summary\"}\n{\"cwd\":\"" + project.string() + "\",\"sessionId\":\"" + id + "\"}\n");
  // The record itself knows the project's name but not its folder, which is why the transcript is
  // needed.
  AgentSession session;
  session.provider = Provider::claude;
  session.sessionID = id;
  session.project = "my proj";
  session.state = AgentSession::State::waiting;
  // The click carries only the provider and the id, so the session has to be in the store before
  // the link is opened.
  SessionStore::apply(SessionTransition::upsert(session), Provider::claude, id);

  auto catalog = std::make_shared<test::FakeApplicationCatalog>();  // read, and no app opens claude: links
  // Shared with the workspace's start function, which may outlive this scope's variables.
  auto started = std::make_shared<std::vector<QString>>();
  auto workspace = std::make_shared<Workspace>(Workspace::Dependencies{
      catalog, [started](const QString& program, const QStringList&) {
        started->push_back(program);
        return true;
      }});
  ManualScheduler scheduler;
  std::vector<std::string> failures;
  AgentLauncher::Dependencies launching{AgentWorkspace::desktop(workspace), &scheduler};
  // The search gets only the temporary home and `bin`, so the script is found and not a claude
  // installed on this machine.
  launching.agentCLI = [&](Provider) { return AgentDetection::claudeCLIExecutable(temp.home(), bin.string()); };
  launching.terminal = std::make_shared<DesktopTerminalLauncher>(DesktopTerminalLauncher::Dependencies{"", bin.string()});
  launching.reportFailure = [&](const std::string& title, const std::string&) { failures.push_back(title); };
  const AgentLauncher launcher(launching);

  Defaults defaults(temp.root() / "config/defaults.json");
  AgentUpkeep::Dependencies upkeeping;
  // Plain pointers: the defaults and the scheduler are declared before `upkeep` and so outlive it.
  upkeeping.defaults = &defaults;
  upkeeping.scheduler = &scheduler;
  upkeeping.home = temp.home();
  upkeeping.claudeDesktopSessions = temp.root() / "claude-code-sessions";
  // Joins the two halves: AgentUpkeep turns the row's link into a session to resume, and the
  // launcher opens it.
  upkeeping.openRecordedSession = [&](const Url& url, const SessionResume& resume) { launcher.openSession(url, resume); };
  AgentUpkeep upkeep(std::move(upkeeping));

  bool handled = false;
  upkeep.openSession(SessionLink::widgetURL(Provider::claude, id)->toString(), [&] { handled = true; });
  // Two waits, because `handled` only says that the click was dealt with. The terminal is a
  // process of its own and writes the record later.
  ASSERT_TRUE(test::waitUntil([&] { return handled; }));
  ASSERT_TRUE(test::waitUntil([&] { return fs::exists(record); }));
  // One argument to a line, then the working folder. This shows that the id came as an argument of
  // its own and that the space in "my proj" did no harm.
  EXPECT_EQ(test::readText(record), "--resume\n" + id + "\n" + project.string() + "\n");
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(started->empty());  // nothing went to xdg-open
}

TEST(AgentLauncherDesktop, HandlersComeFromDesktopEntries) {
  test::TempHome home;
  const DesktopEntries::Directories directories{{home.root() / "etc"}, {home.root() / "data"}, {}};
  auto catalog = std::make_shared<test::FakeApplicationCatalog>();
  auto workspace = std::make_shared<Workspace>(Workspace::Dependencies{catalog, [](const QString&, const QStringList&) { return true; }});
  ManualScheduler scheduler;
  const AgentLauncher launcher({AgentWorkspace::desktop(workspace), &scheduler});
  // The catalog holds no entries yet, so nothing can take a codex link.
  EXPECT_FALSE(launcher.canStartSession(Provider::codex));
  test::writeText(home.root() / "data/applications/codex-desktop.desktop",
                  "[Desktop Entry]\nType=Application\nName=Codex\nExec=codex-desktop %u\n"
                  "MimeType=x-scheme-handler/codex;\n");
  // Read only now that the file is there. The launcher was built earlier, yet it sees the new
  // catalog through the workspace.
  catalog->catalog = DesktopEntries::Catalog::read(directories);
  EXPECT_TRUE(launcher.canStartSession(Provider::codex));
  // The entry names only the codex scheme, so it doesn't count for claude.
  EXPECT_FALSE(launcher.canStartSession(Provider::claude));
}
