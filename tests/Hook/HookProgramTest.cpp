// Runs the built vesk-hook as the agents do: arguments, JSON on standard input, exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "Core/Sessions/SessionStore.h"
#include "Core/Sessions/StatusLineChain.h"
#include "Platform/Paths.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DBusSignalListener.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string payload(const std::string& event, const std::string& session = "s-1", const std::string& cwd = "/w/proj/") {
  return json{{"session_id", session}, {"hook_event_name", event}, {"cwd", cwd}}.dump();
}

// Every file below the temporary root, with its content, to prove a run wrote nothing.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().string()] = test::readText(entry.path());
  }
  return files;
}

class HookProgram : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VESK_LOG_STDERR", "1", 1); }
  void TearDown() override { unsetenv("VESK_LOG_STDERR"); }
  test::TempHome home_;
};

}  // namespace

TEST_F(HookProgram, SessionLifecycleThroughTheProgram) {
  auto run = test::runHook({"claude"}, payload("UserPromptSubmit"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  auto record = SessionStore::load(Provider::claude, "s-1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, AgentSession::State::running);
  EXPECT_EQ(record->project, "proj");

  EXPECT_EQ(test::runHook({"claude"}, payload("Stop")).status, 0);
  EXPECT_EQ(SessionStore::load(Provider::claude, "s-1")->state, AgentSession::State::done);
  EXPECT_EQ(test::runHook({"claude"}, payload("SessionEnd")).status, 0);
  EXPECT_FALSE(SessionStore::load(Provider::claude, "s-1"));
}

TEST_F(HookProgram, BadInputExitsZeroAndWritesNothing) {
  test::runHook({"codex"}, payload("Stop", "keep"));
  const auto before = snapshot(home_.root());
  std::string binary(4096, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  const std::string nested = std::string(500'000, '[') + std::string(500'000, ']');
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    std::string log;
  } cases[] = {
      {{"claude"}, "", "Unreadable claude hook payload"},
      {{"claude"}, "not json", "Unreadable claude hook payload"},
      {{"codex"}, binary, "Unreadable codex hook payload"},
      {{"codex"}, nested, "Unreadable codex hook payload"},
      {{"codex"}, "{\"session_id\":\"keep\",\"hook_event_name\":\"SessionEnd\"," + std::string(2 << 20, ' ') + "}",
       "Unreadable codex hook payload"},
      {{"codex"}, payload("Stop", "../../../escape"), "Rejected session id from codex"},
      {{"codex"}, payload("Stop", "a/b"), "Rejected session id from codex"},
      {{"codex"}, payload("Stop", std::string(200, 'x')), "Rejected session id from codex"},
      {{"codex"}, payload("Stop", ""), "Rejected session id from codex"},
      {{}, payload("Stop"), "Unexpected arguments"},
      {{"claude", "statusline"}, payload("Stop"), "Unexpected arguments"},
      {{"gemini"}, payload("Stop"), "Unexpected arguments"},
  };
  for (const auto& c : cases) {
    auto run = test::runHook(c.arguments, c.input);
    EXPECT_EQ(run.status, 0) << c.log;
    EXPECT_EQ(run.out, "") << c.log;
    EXPECT_NE(run.err.find(c.log), std::string::npos) << run.err;
  }
  EXPECT_EQ(snapshot(home_.root()), before);
}

TEST_F(HookProgram, HookModeIsSilentWithoutTheStderrSwitch) {
  unsetenv("VESK_LOG_STDERR");
  auto run = test::runHook({"claude"}, "garbage");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
}

TEST_F(HookProgram, HundredsOfConcurrentEventsLeaveOneValidRecord) {
  const char* events[] = {"UserPromptSubmit", "Notification", "PostToolUse", "Stop"};
  std::vector<std::thread> threads;
  for (int i = 0; i < 240; ++i) {
    threads.emplace_back([&, i] { test::runHook({"claude"}, payload(events[i % 4], "busy")); });
  }
  for (auto& thread : threads) thread.join();
  const fs::path dir = *SessionStore::directory();
  auto record = SessionStore::load(Provider::claude, "busy");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->sessionID, "busy");
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename(), "claude-busy.json");
}

TEST_F(HookProgram, StatusLinePrintsSummaryAndStoresLimits) {
  EXPECT_EQ(test::runHook({"statusline"}, "not json").out, "\n");
  EXPECT_FALSE(fs::exists(Paths::sharedContainerPath()));  // nothing to store, nothing created

  const std::string input = R"({"model":{"display_name":"Opus"},"rate_limits":{
      "five_hour":{"used_percentage":12.5,"resets_at":1900000000},"seven_day":{"used_percentage":40}}})";
  auto run = test::runHook({"statusline"}, input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Opus \xC2\xB7 5h 13% \xC2\xB7 7d 40%\n");
  const auto stored = json::parse(test::readText(Paths::sharedContainerPath() / "claude-limits.json"));
  EXPECT_EQ(stored["fiveHour"]["usedPercent"], 12.5);
  EXPECT_FALSE(stored["sevenDay"].contains("resetsAt"));

}

TEST_F(HookProgram, StatusLineChainsThePreviousCommand) {
  const std::string input = R"({"model":{"display_name":"Opus"}})";
  StatusLineChain::save(json{{"type", "command"}, {"command", "printf 'mine:'; cat; exit 3"}});
  auto run = test::runHook({"statusline"}, input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "mine:" + input);

  // A command that exits without reading a large input: writing fails, the tool survives.
  StatusLineChain::save(json{{"type", "command"}, {"command", "exec 0<&-; echo early"}});
  run = test::runHook({"statusline"}, "{\"pad\":\"" + std::string(900'000, 'x') + "\"}");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "early\n");
  EXPECT_NE(run.err.find("Previous status line failed"), std::string::npos) << run.err;

  // The chained command gets the default SIGPIPE back.
  StatusLineChain::save(json{{"type", "command"}, {"command", "yes | head -c 3; echo"}});
  run = test::runHook({"statusline"}, input);
  EXPECT_EQ(run.out, "y\ny\n");
  // (The hook's own write may meet the command's end first; only `yes` must not complain.)
  EXPECT_EQ(run.err.find("yes:"), std::string::npos) << run.err;
}

TEST_F(HookProgram, LinksNeitherQtNorIcu) {
  auto readelf = test::runProgram("/usr/bin/readelf", {"-d", test::hookBinary()}, "");
  ASSERT_EQ(readelf.status, 0) << readelf.err;
  // readelf understood the program; a statically linked one lists no libraries at all.
  EXPECT_TRUE(readelf.out.find("Dynamic section") != std::string::npos ||
              readelf.out.find("no dynamic section") != std::string::npos)
      << readelf.out;
  for (const char* library : {"libQt", "libicu", "libsystemd", "libcurl", "libsodium", "libsecret"}) {
    EXPECT_EQ(readelf.out.find(library), std::string::npos) << library << "\n" << readelf.out;
  }
}

TEST_F(HookProgram, AnnouncesChangesOnTheSessionBus) {
  test::PrivateSessionBus bus;
  if (!bus.started()) GTEST_SKIP() << "dbus-daemon is not installed";
  test::DBusSignalListener sessions("sessionsChanged");
  test::DBusSignalListener limits("claudeLimitsChanged");
  if (!sessions.connected()) GTEST_SKIP() << "no D-Bus session bus";
  // A loaded machine's dbus-daemon can miss the hook's bus budget, and the hook then drops the
  // signal on purpose: repeat a fresh change until one signal arrives, within a hang guard.
  const auto firstAnnounced = [](test::DBusSignalListener& listener, const std::function<void(int)>& change) {
    const int expected = listener.received() + 1;
    for (int attempt = 0; attempt < 10; ++attempt) {
      change(attempt);
      if (listener.waitFor(expected, std::chrono::seconds(10)) >= expected) return true;
    }
    return false;
  };
  ASSERT_TRUE(firstAnnounced(sessions, [](int attempt) {
    test::runHook({"claude"}, payload("UserPromptSubmit", "new-" + std::to_string(attempt)));
  }));
  std::string input;
  ASSERT_TRUE(firstAnnounced(limits, [&](int attempt) {
    input = R"({"rate_limits":{"five_hour":{"used_percentage":)" + std::to_string(3 + attempt) + "}}}";
    test::runHook({"statusline"}, input);
  }));
  test::runHook({"claude"}, payload("PostToolUse"));  // ignored: nothing to announce
  test::runHook({"statusline"}, input);  // unchanged windows are not announced
  // Both quiet runs are over; a change after them proves the bus delivered what they sent.
  ASSERT_TRUE(firstAnnounced(sessions, [](int attempt) {
    test::runHook({"claude"}, payload("UserPromptSubmit", "later-" + std::to_string(attempt)));
  }));
  limits.pump(std::chrono::milliseconds(0));
  EXPECT_EQ(sessions.received(), 2);
  EXPECT_EQ(limits.received(), 1);
}

namespace {

// Runs vesk-hook like runHook but gives it at most `deadline`; -1 when it was still running then
// (it is killed). Waits on the child itself, so a quick exit is seen at once.
int runHookWithin(const std::vector<std::string>& arguments, const std::string& input, std::chrono::milliseconds deadline) {
  int feed[2];
  if (::pipe2(feed, O_CLOEXEC) != 0) return -2;
  const pid_t child = fork();
  if (child == 0) {
    dup2(feed[0], STDIN_FILENO);
    const int quiet = ::open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(test::hookBinary().c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string binary = test::hookBinary();
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  ::close(feed[0]);
  // Small inputs fit the pipe buffer: the write cannot block on a hung child.
  [[maybe_unused]] const ssize_t written = ::write(feed[1], input.data(), input.size());
  ::close(feed[1]);
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  pollfd ready{handle, POLLIN, 0};
  const bool ended = ::poll(&ready, 1, static_cast<int>(deadline.count())) == 1;
  ::close(handle);
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A FIFO at any file the hook reads must not hold it up: the agent waits for every hook run.
TEST_F(HookProgram, FifoAtAnyOfItsFilesDoesNotHoldItUp) {
  const fs::path container = Paths::sharedContainerPath();
  const fs::path transcript = home_.home() / ".claude/projects/p/t.jsonl";
  const std::string statusInput = R"({"rate_limits":{"five_hour":{"used_percentage":5}}})";
  const struct {
    fs::path fifo;
    std::vector<std::string> arguments;
    std::string input;
  } cases[] = {
      {container / "Sessions/claude-s-1.json", {"claude"}, payload("UserPromptSubmit")},
      {home_.home() / ".codex/session_index.jsonl", {"codex"}, payload("UserPromptSubmit")},
      {transcript, {"claude"},
       json{{"session_id", "s-2"}, {"hook_event_name", "Stop"}, {"transcript_path", transcript.string()}}.dump()},
      {container / "claude-limits.json", {"statusline"}, statusInput},
      {container / StatusLineChain::kFileName, {"statusline"}, statusInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fifo.string());
    fs::create_directories(c.fifo.parent_path());
    ASSERT_EQ(mkfifo(c.fifo.c_str(), 0600), 0);
    // A hang is forever; the margin only keeps a loaded machine from failing a sound run.
    EXPECT_EQ(runHookWithin(c.arguments, c.input, std::chrono::seconds(30)), 0);
    fs::remove(c.fifo);
  }
}
