/*
 * Sends signals to session buses that are missing, silent, refusing or real, and checks both what
 * the sender reports and what listeners receive. The bus is chosen through
 * DBUS_SESSION_BUS_ADDRESS, so tests point that variable at the bus they need. A budget of one
 * hour separates a failure noticed at once from one that merely ran out of time, with HangGuard
 * watching over posts that should not wait.
 */
#include "Platform/DistributedNotifications.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/DBusSignalListener.h"
#include "tests/support/HangGuard.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempHome.h"
#include "tests/support/UnixSocket.h"

using namespace vesk;
using namespace std::chrono_literals;
namespace DN = DistributedNotifications;

namespace {

// Sets an environment variable (or removes it with nullopt) for the life of the object.
class ScopedEnvironment {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. Only the
  // pointer to the name is kept, so the name must outlive this object, as a string literal does.
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A listening socket that never accepts: connecting works, nobody ever answers.
struct SilentBus {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::string path;
  // The descriptor is a member initialised before this body runs, so there is a socket to bind. An
  // empty path afterwards means that bind or listen failed, and tests must check it before using
  // the address.
  explicit SilentBus(const std::filesystem::path& folder) : path((folder / "silent-bus").string()) {
    if (!test::bindUnixSocket(fd, path) || ::listen(fd, 4) != 0) path.clear();
  }
  ~SilentBus() { ::close(fd); }
};


}  // namespace

TEST(DistributedNotifications, MemberIsLastComponent) {
  EXPECT_EQ(DN::memberName(DN::kSessionsChanged), "sessionsChanged");
  EXPECT_EQ(DN::memberName("plain"), "plain");
}

TEST(DistributedNotifications, UnreachableOrMalformedBusesAreSkippedAtOnce) {
  test::TempHome home;
  const std::filesystem::path folder = home.root();
  std::ofstream(folder / "regular-file") << "not a socket";
  // Otherwise an empty address would fall back to the bus in the runtime directory, and the post
  // could reach the user's real session.
  ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  const std::string cases[] = {
      "",
      "garbage",
      "unix:path=/nonexistent/bus",
      "unix:path=" + (folder / "regular-file").string(),
      "unix:path=" + folder.string(),
      "unix:abstract=vesk-no-such-bus-" + std::to_string(::getpid()),
      "unix:path=/a,abstract=b;unix:path=%zz;unix:path=;unix:dir=/tmp",
      "unix:path=/" + std::string(300, 'x'),
      "tcp:host=127.0.0.1,port=1",  // not a transport the signal is sent over
  };
  for (const std::string& address : cases) {
    SCOPED_TRACE(address);
    ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", address);
    // Given all the time in the world, the post still returns: nothing there was waited for.
    const test::HangGuard guard("a post to \"" + address + "\"");
    EXPECT_FALSE(DN::post(DN::kSessionsChanged, 1h));
  }
}

TEST(DistributedNotifications, ABusThatNeverAnswersIsGivenUpWhenTheBudgetIsSpent) {
  test::TempHome home;
  SilentBus silent(home.root());
  ASSERT_FALSE(silent.path.empty());
  ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silent.path);
  const auto started = std::chrono::steady_clock::now();
  {
    const test::HangGuard guard("a post to a bus that never answers, on a budget of 80 ms");
    EXPECT_FALSE(DN::post(DN::kSessionsChanged, 80ms));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, 80ms) << "gave up before the budget was spent";
}

TEST(DistributedNotifications, ABusThatRefusesUsOrHangsUpIsAFailure) {
  test::TempHome home;
  SilentBus refusing(home.root());
  ASSERT_FALSE(refusing.path.empty());
  // Serves one connection per post. The first client is told REJECTED and cut off; for the second
  // the reply is empty, so it sees only the hang-up. Connections queue in the backlog, so it does
  // not matter if this thread starts late.
  std::thread server([&] {
    for (const char* reply : {"REJECTED EXTERNAL\r\n", ""}) {
      const int client = ::accept(refusing.fd, nullptr, nullptr);
      if (client < 0) return;
      (void)::send(client, reply, std::strlen(reply), MSG_NOSIGNAL);
      ::close(client);
    }
  });
  ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + refusing.path);
  {
    // No budget runs out first: the refusal and the hang-up themselves end the posts.
    const test::HangGuard guard("a post to a bus that refuses or hangs up");
    EXPECT_FALSE(DN::post(DN::kSessionsChanged, 1h));
    EXPECT_FALSE(DN::post(DN::kSessionsChanged, 1h));
  }
  // The thread ends after two connections, so joining comes after both posts; it uses the
  // listening socket until then.
  server.join();
}

class DistributedNotificationsOnABus : public testing::TestWithParam<const char*> {};

TEST_P(DistributedNotificationsOnABus, DeliversEverySignalWithItsArgument) {
  // An empty parameter leaves the listening address to the bus helper. The other is a prefix, and
  // the process id added to it keeps test processes running side by side apart.
  const std::string listen = GetParam();
  test::PrivateSessionBus bus(listen.empty() ? listen : listen + std::to_string(::getpid()));
  if (!bus.started()) GTEST_SKIP() << "dbus-daemon is not available";
  test::DBusSignalListener changes("sessionsChanged"), probes("wireProbe");
  // The listeners must be connected before the first post, because a bus does not keep signals for
  // those who subscribe later.
  ASSERT_TRUE(changes.connected() && probes.connected());

  // Back to back, as hook runs come: each connection's signal must reach the bus before it hangs up.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(DN::post(DN::kSessionsChanged));
  EXPECT_EQ(changes.waitFor(20, test::kHangGuard), 20);

  const std::string argument = "claude-usage \xe2\x9c\x93";
  EXPECT_TRUE(DN::emitSignal(DN::kObjectPath, DN::kInterface, "wireProbe", argument));
  EXPECT_EQ(probes.waitFor(1, test::kHangGuard), 1);
  EXPECT_EQ(probes.lastArgument(), argument);
  // The count is still 20, so the probe did not reach the listener for the other signal.
  EXPECT_EQ(changes.received(), 20);

  // The bus would hang up on these, so they are never sent.
  EXPECT_FALSE(DN::emitSignal(DN::kObjectPath, DN::kInterface, "wireProbe", std::string("a\0b", 3)));
  // A dash is not allowed in a member name, nor is a closing slash in an object path other than
  // "/".
  EXPECT_FALSE(DN::emitSignal(DN::kObjectPath, DN::kInterface, "wire-probe", std::nullopt));
  EXPECT_FALSE(DN::emitSignal("/app/", DN::kInterface, "wireProbe", std::nullopt));
}

INSTANTIATE_TEST_SUITE_P(Sockets, DistributedNotificationsOnABus,
                         testing::Values("", "unix:abstract=/tmp/vesk-test-bus-"));

TEST(DistributedNotifications, TriesTheNextAddressWhenOneIsUnreachable) {
  test::PrivateSessionBus bus;
  if (!bus.started()) GTEST_SKIP() << "dbus-daemon is not available";
  test::DBusSignalListener listener("claudeLimitsChanged");
  ASSERT_TRUE(listener.connected());
  // The address is copied before ScopedEnvironment replaces the variable it comes from. In the new
  // list it stands second, so the post succeeds only by moving on from the first, where nothing
  // listens.
  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ScopedEnvironment list("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus;" + address);
  EXPECT_TRUE(DN::post(DN::kClaudeLimitsChanged));
  EXPECT_EQ(listener.waitFor(1, test::kHangGuard), 1);
}
