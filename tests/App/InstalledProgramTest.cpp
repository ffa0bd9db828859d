// Runs `vesk` copied into an install prefix, with Claude Code present in a temporary home, and
// checks what it does to the agents' configuration at start and what it leaves behind at quit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QProcess>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "App/Agents/HookInstaller.h"
#include "Core/Sessions/StatusLineChain.h"
#include "Platform/JsonFile.h"
#include "Platform/Paths.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"
#include "tests/support/WidgetHostProcess.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

bool programsBuilt() {
  const fs::path build(VESK_BINARY_DIR);
  return fs::exists(build / "vesk") && fs::exists(build / "vesk-hook");
}

// Copies both programs into an install prefix in `home`; returns its bin folder.
fs::path installPrograms(const test::TempHome& home) {
  const fs::path build(VESK_BINARY_DIR);
  const fs::path bin = home.root() / "prefix/bin";
  fs::create_directories(bin);
  for (const char* program : {"vesk", "vesk-hook"}) fs::copy_file(build / program, bin / program);
  return bin;
}

pid_t parentOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("PPid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(5)));
  return -1;
}

// How long the program may take to start and to end, as a loaded machine needs.
constexpr int kStartLimit = 30'000;
constexpr int kEndLimit = 30'000;

std::unique_ptr<QProcess> startApp(const fs::path& bin) {
  auto app = std::make_unique<QProcess>();
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  app->setProcessEnvironment(env);
  app->setProcessChannelMode(QProcess::ForwardedChannels);
  app->start(QString::fromStdString((bin / "vesk").string()), {});
  return app;
}

// Waits up to a minute (a loaded machine starts the sanitized program slowly) for `ready`, then
// checks that the app is still running and ends cleanly on SIGTERM.
void expectEndsOnSigterm(QProcess& app, const std::function<bool()>& ready) {
  ASSERT_TRUE(test::waitUntil([&] { return ready() || app.state() == QProcess::NotRunning; }, std::chrono::minutes(1)));
  ASSERT_EQ(app.state(), QProcess::Running) << "the app ended by itself";
  app.terminate();
  ASSERT_TRUE(app.waitForFinished(kEndLimit)) << "the app did not end after SIGTERM";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
}

class InstalledProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    test::qtApp();
    if (!bus.started()) GTEST_SKIP() << "dbus-daemon is not available";
    bin = installPrograms(home);
  }

  test::TempHome home;
  // A bus of its own: another test's vesk on a shared bus would take this launch over.
  test::PrivateSessionBus bus;
  fs::path bin;
};

TEST_F(InstalledProgramTest, InstallsTheStatusLineAndRepairsDamagedHooks) {
  // Claude Code is present, with a status line of the user's own and our hooks, one event short.
  const fs::path settings = home.home() / ".claude/settings.json";
  test::writeText(settings, R"({"statusLine":{"type":"command","command":"my-line"},"theme":"dark"})");
  HookInstaller installer((bin / "vesk-hook").string(), home.home());
  installer.install();
  auto config = *JsonFile::read(settings);
  ASSERT_TRUE(config["hooks"].is_object());
  config["hooks"].erase(config["hooks"].begin());
  JsonFile::write(settings, config);
  ASSERT_TRUE(installer.isInstalled());

  auto started = startApp(bin);
  QProcess& app = *started;
  ASSERT_TRUE(app.waitForStarted(kStartLimit));

  const std::string ours = "'" + (bin / "vesk-hook").string() + "' statusline";
  nlohmann::json now;
  // Up to a minute: a loaded machine starts the sanitized program slowly.
  test::waitUntil(
      [&] {
        now = JsonFile::read(settings).value_or(nlohmann::json::object());
        return now.value("/statusLine/command"_json_pointer, std::string()) == ours;
      },
      std::chrono::minutes(1));
  app.terminate();
  ASSERT_TRUE(app.waitForFinished(kEndLimit));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);

  EXPECT_EQ(now.value("/statusLine/command"_json_pointer, std::string()), ours);
  EXPECT_EQ(now["theme"], "dark");  // the user's other settings stay
  EXPECT_EQ(StatusLineChain::previousCommand(), "my-line");  // kept aside
  // Repaired: installing again would change nothing.
  const auto claude = installer.claudeTarget();
  ASSERT_TRUE(claude);
  EXPECT_EQ(HookInstaller::installing(now, *claude, installer.hookCommand(*claude)), now);
}

// Agents that never answer are running when the user quits: the app ends them and exits at
// once. Children it did not end would be handed to this process (a subreaper) and found here.
TEST_F(InstalledProgramTest, QuittingEndsEveryChildTheAppStarted) {  const fs::path started = home.root() / "children";
  for (const char* agent : {"claude", "codex"}) {
    const fs::path fake = home.home() / ".local/bin" / agent;
    test::writeText(fake, "#!/bin/sh\necho $$ >> '" + started.string() + "'\nexec sleep 300\n");
    fs::permissions(fake, fs::perms::owner_all);
  }
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  auto app = startApp(bin);
  ASSERT_TRUE(app->waitForStarted(kStartLimit));
  // Up to a minute: a loaded machine starts the sanitized program slowly.
  ASSERT_TRUE(test::waitUntil([&] { return fs::exists(started) && fs::file_size(started) > 0; }, std::chrono::minutes(1)))
      << "no agent was started";
  std::set<pid_t> children;
  std::ifstream list(started);
  for (pid_t pid; list >> pid;) children.insert(pid);

  app->terminate();
  ASSERT_TRUE(app->waitForFinished(kEndLimit)) << "the app did not end after SIGTERM";
  EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app->exitCode(), 0);
  for (pid_t pid : children) {
    if (!fs::exists("/proc/" + std::to_string(pid))) continue;
    ADD_FAILURE() << "agent " << pid << " outlived the app";
    if (getppid() != pid && parentOf(pid) == getpid()) {  // ours now: end and reap it
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Damaged, deeply nested and hostile files at start: the app keeps the damaged settings aside,
// does not crash, and still ends on SIGTERM.
TEST_F(InstalledProgramTest, StartsOnDamagedAndHostileFiles) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const fs::path appDefaults = Paths::appDefaultsFile();
  for (const fs::path& file : {appDefaults, Paths::sharedDefaultsFile(), home.home() / ".claude/settings.json"}) {
    test::writeText(file, deep);
  }
  const fs::path container = Paths::sharedContainerPath();
  for (const fs::path& fifo : {container / "Sessions/claude-s-1.json", container / "claude-limits.json",
                               container / "snapshot.json", container / StatusLineChain::kFileName,
                               container / "CodexMainChats.json",
                               Paths::applicationSupport("Claude") / "claude-code-sessions/local_a.json"}) {
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
  }

  auto app = startApp(bin);
  ASSERT_TRUE(app->waitForStarted(kStartLimit));
  expectEndsOnSigterm(*app, [&] {
    auto stored = JsonFile::read(appDefaults);
    return stored && stored->contains("lastLaunchedBuild");
  });
  if (HasFatalFailure()) return;

  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(appDefaults.parent_path())) {
    if (entry.path().filename().string().starts_with("defaults.json.damaged-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test::readText(aside.front()), deep);
}

// The files the app reads first, as FIFOs: the main thread must not block on them, so the app
// still reaches its start-up writes and ends on SIGTERM.
TEST_F(InstalledProgramTest, EndsOnSigtermWithFifosAtItsSettings) {
  for (const fs::path& fifo : {Paths::appDefaultsFile(), home.home() / ".claude/settings.json"}) {
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
  }
  const fs::path shared = Paths::sharedDefaultsFile();
  auto app = startApp(bin);
  ASSERT_TRUE(app->waitForStarted(kStartLimit));
  // Claude Code counts as present (its folder exists): the app records that in the shared suite.
  expectEndsOnSigterm(*app, [&] {
    auto stored = JsonFile::read(shared);
    return stored && !stored->empty();
  });
  EXPECT_EQ(fs::status(Paths::appDefaultsFile()).type(), fs::file_type::fifo);
}

// Whether a process of `user` runs `executable`.
bool runsAs(uid_t user, const fs::path& executable) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    struct stat owner{};
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "exe", unreadable) == executable && ::stat(entry.path().c_str(), &owner) == 0 &&
        owner.st_uid == user)
      return true;
  }
  return false;
}

// After an update the app retires the widget host of its own session and no other: the same
// user's host in another session (another session bus) and, when the test may start one,
// another user's host in that user's own session run the same executable and survive.
TEST_F(InstalledProgramTest, AnUpdateRetiresOnlyThisSessionsWidgetHost) {
  const fs::path widgets = bin / "vesk-widgets";
  fs::copy_file(fs::path(VESK_BINARY_DIR) / "vesk-widgets", widgets);
  const QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
  test::WidgetHostProcess host(widgets, address);
  ASSERT_TRUE(host.ownsItsName(QDBusConnection::connectToBus(address, QStringLiteral("installed-program-test"))));
  test::PrivateBus otherSession;
  test::WidgetHostProcess elsewhere(widgets, otherSession.address());
  ASSERT_TRUE(elsewhere.ownsItsName(otherSession.connect()));
  std::optional<test::WidgetHostProcess> otherUser;
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    const fs::path theirs = home.root() / "nobody";
    fs::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    fs::permissions(home.root(), fs::perms::others_exec, fs::perm_options::add);
    otherUser.emplace(widgets, kNobody, theirs);
    ASSERT_TRUE(test::waitUntil([&] { return runsAs(kNobody, widgets); }, std::chrono::minutes(1)));
  }

  auto app = startApp(bin);
  ASSERT_TRUE(app->waitForStarted(kStartLimit));
  // It is asked to quit first (WidgetRetirementTest shows the order); whether a debug build of the
  // host quits within the app's grace period depends on the machine's load, so either ending counts.
  EXPECT_TRUE(host.ended().has_value()) << "this session's host ends";
  expectEndsOnSigterm(*app, [&] {
    auto stored = JsonFile::read(Paths::appDefaultsFile());
    return stored && stored->contains("lastLaunchedBuild");
  });
  EXPECT_TRUE(elsewhere.running());
  if (otherUser) {
    EXPECT_TRUE(otherUser->running());
    EXPECT_TRUE(runsAs(kNobody, widgets));
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("installed-program-test"));
}

}  // namespace
}  // namespace vesk
