// What the installer writes, read by the real Claude Code and Codex command-line tools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "App/Agents/HookInstaller.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Sessions/CodexHookTrust.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/Paths.h"
#include "tests/support/AgentPeers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DBusSignalListener.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;
using json = nlohmann::json;

// Handed to posix_spawnp so that codex runs with the same environment as this test.
extern char** environ;

namespace {

bool onPath(const std::string& program) {
  for (const auto& folder : AgentDetection::searchFolders(Paths::searchPath())) {
    if (AgentDetection::firstExecutable({folder + "/" + program})) return true;
  }
  return false;
}

// vesk-hook reached through a folder whose name needs quoting in a shell.
std::string awkwardHelperPath(const fs::path& root) {
  const fs::path folder = root / "Vesk App" / "it's here";
  fs::create_directories(folder);
  fs::create_symlink(VESK_BINARY_DIR "/vesk-hook", folder / "vesk-hook");
  return (folder / "vesk-hook").string();
}

}  // namespace

// Runs one real prompt and checks its traces from two sides: the files that appear and vanish in
// the sessions folder, and the signals sent on the bus. The installer has to run before claude
// starts, since claude finds the hooks in the home folder.
TEST(AgentClis, ClaudeRunsTheInstalledHooks) {
  if (!onPath("claude")) VESK_AGENT_TOOL_MISSING("Claude Code's command-line tool is not installed");
  test::TempHome home;
  test::PrivateSessionBus bus;
  if (!bus.started()) GTEST_SKIP() << "dbus-daemon is not installed";
  test::DBusSignalListener signals("sessionsChanged");
  ASSERT_TRUE(signals.connected());
  fs::create_directories(home.home() / ".claude");
  HookInstaller installer(awkwardHelperPath(home.root()), home.home(), "");
  installer.install();

  // The folder must exist before it is watched, because inotify can't watch a path that isn't
  // there.
  const fs::path sessions = *SessionStore::directory();
  fs::create_directories(sessions);
  // Without blocking, read() fails as soon as no event is queued. That ends the inner loop and
  // lets the outer one go on pumping signals.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // An atomic write ends in a rename, so a finished record shows up as a move into the folder
  // rather than as a create or a write.
  ASSERT_GE(inotify_add_watch(watch, sessions.c_str(), IN_MOVED_TO | IN_DELETE), 0);
  const fs::path project = home.root() / "proj";
  fs::create_directories(project);

  std::atomic<bool> finished = false;
  test::ProgramRun claude;
  // claude runs on its own thread so that this one can read the events while the record still
  // exists. `claude` is read only after join().
  std::thread runner([&] {
    claude = test::runProgram("claude", {"-p", "hello"}, "", project.string());
    finished = true;
  });
  std::vector<std::string> events;
  std::optional<AgentSession> seen;
  for (bool draining = false; !draining;) {
    // The flag is read before the events are. When it turns true, the body still runs once more
    // and picks up what arrived just before claude ended.
    draining = finished;
    signals.pump(std::chrono::milliseconds(20));
    // The buffer is read as inotify_event structures, so it needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* cursor = buffer; cursor < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(cursor);
        const std::string name = event->len ? event->name : "";
        // Events vary in size: `len` counts the name with its padding, and the next event starts
        // right after it.
        cursor += sizeof(inotify_event) + event->len;
        if (name.empty() || name.front() == '.') continue;  // temporary files of the atomic write
        events.push_back(((event->mask & IN_MOVED_TO) ? "written " : "removed ") + name);
        if ((event->mask & IN_MOVED_TO) && !seen) {
          std::error_code ignored;
          // The record can be removed between the event and this line. The error_code form then
          // reports that instead of throwing, and `seen` stays empty.
          if (auto bytes = fs::file_size(sessions / name, ignored); !ignored && bytes > 0) {
            seen = SessionStore::decode(test::readText(sessions / name));
          }
        }
      }
    }
  }
  runner.join();
  ::close(watch);

  // One prompt gives exactly one write and one removal of the same file. Both prefixes are 8
  // characters long, so "written claude-x" cut at 8 and put after "removed " must equal the second
  // event.
  ASSERT_EQ(events.size(), 2u) << claude.err;
  EXPECT_EQ(events[0].substr(0, 15), "written claude-");
  EXPECT_EQ(events[1], "removed " + events[0].substr(8));
  if (seen) {  // the record usually outlives the read; when it does, it is the prompt's
    EXPECT_EQ(seen->state, AgentSession::State::running);
    EXPECT_EQ(seen->project, "proj");
  }
  EXPECT_TRUE(SessionStore::loadAll().empty());
  EXPECT_EQ(signals.waitFor(2, std::chrono::seconds(10)), 2);  // the prompt and the end
}

// Asks the real codex, over its app server, which hooks it finds in the temporary home, and
// compares them with the command the installer says it wrote.
TEST(AgentClis, CodexListsTheInstalledHooks) {
  if (!onPath("codex")) VESK_AGENT_TOOL_MISSING("Codex's command-line tool is not installed");
  test::TempHome home;
  fs::create_directories(home.home() / ".codex");
  HookInstaller installer(awkwardHelperPath(home.root()), home.home(), "");
  installer.install();
  const std::string command = installer.hookCommand(installer.targets()[1]);

  // Codex answers over JSON-RPC lines and stops at the end of its input, so input stays open
  // until the reply to "hooks/list" has arrived.
  int in[2], out[2];
  // dup2 clears the close-on-exec flag on its copies, so codex keeps only descriptors 0 and 1 of
  // these pipes. With no stray copy of the writing end in the child, closing in[1] here really
  // ends its input.
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, home.home().c_str());
  const char* argv[] = {"codex", "app-server", nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawnp(&pid, "codex", &actions, nullptr, const_cast<char**>(argv), environ), 0);
  // The child's ends are closed here as well. If this process kept out[1] open, reading out[0]
  // would not report the end of the output when codex exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  const std::string requests =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"vesk-test","version":"1"}}})" "\n"
      R"({"jsonrpc":"2.0","method":"initialized"})" "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"hooks/list","params":{}})" "\n";
  ASSERT_EQ(::write(in[1], requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));

  std::string output, reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  // Each poll waits a second at most, so the 90-second limit is checked even when codex says
  // nothing.
  while (reply.empty() && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{out[0], POLLIN, 0};
    if (::poll(&fd, 1, 1000) <= 0) continue;
    char buffer[8192];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
    // Takes whole lines off the front and leaves an unfinished one for the next read. One read may
    // bring several lines or only part of one.
    for (std::size_t end; reply.empty() && (end = output.find('\n')) != std::string::npos; output.erase(0, end + 1)) {
      // With exceptions switched off, a line that isn't JSON gives a discarded value, which is not
      // an object and is skipped. Notifications carry no id, so they compare as null and don't
      // match 2.
      const json line = json::parse(output.substr(0, end), nullptr, false);
      if (line.is_object() && line.value("id", json()) == 2) reply = output.substr(0, end);
    }
  }
  ::close(in[1]);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(out[0]);

  ASSERT_FALSE(reply.empty()) << output;
  const json listed = json::parse(reply);
  std::set<std::string> events;
  for (const auto& item : listed["result"]["data"]) {
    EXPECT_EQ(item["errors"], json::array()) << item.dump();
    for (const auto& hook : item["hooks"]) {
      // Other hooks may be listed too; only those with the installer's command count.
      if (hook["command"] != command) continue;
      events.insert(hook["eventName"].get<std::string>());
      EXPECT_EQ(hook["statusMessage"], "Vesk session tracking");
    }
  }
  EXPECT_EQ(events, (std::set<std::string>{"userPromptSubmit", "postToolUse", "permissionRequest", "stop", "sessionEnd"}))
      << reply;
  // The same five hooks, counted by the app's own reader of this reply: being installed does not
  // yet make them trusted.
  EXPECT_EQ(CodexHookTrust::untrustedHelperHooks(reply), 5);
}
