/*
 * Runs the app server client against shell scripts that stand in for `codex`, and at the end
 * against the real CLI if it is installed. Each script made by `server` first records its pid,
 * arguments and input under the temporary home, then prints the replies of the test. The tests
 * compare those records and the returned lines, and use the pid to see whether the process is
 * gone. Id 1 belongs to the handshake, so the replies to a batch start at id 2.
 */
#include "App/Providers/CodexAppServer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "App/Providers/CodexUsageProvider.h"
#include "App/Providers/ProbeError.h"
#include "Core/Usage/CodexRateLimitsParser.h"
#include "Core/Usage/ProviderSetup.h"
#include "tests/support/AgentPeers.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

class CodexAppServerTest : public ::testing::Test {
 protected:
  // A fake `codex` that records its arguments and the two handshake lines plus `requests`
  // request lines, then runs `replies`.
  CodexAppServer server(const std::string& replies, int requests = 1, std::chrono::milliseconds timeout = 120s) {
    // `$$` is the pid of the script's own shell, the process that `peerStillExists` later looks
    // for.
    std::string body = "echo $$ > '" + (home.root() / "pid").string() + "'\n";
    body += "echo \"$@\" > '" + (home.root() / "args").string() + "'\n";
    // The handshake takes two lines, so a batch of 2 requests makes the loop read 4. Replies start
    // after the last line is recorded, so a test that gets its replies can rely on a complete
    // `input` file.
    body += "i=0; while [ $i -lt " + std::to_string(requests + 2) + " ]; do IFS= read -r line; echo \"$line\" >> '" +
            (home.root() / "input").string() + "'; i=$((i+1)); done\n";
    body += replies;
    // Each call writes a script of the same name in the same folder, so a client has to be used
    // before the next `server` call puts other replies there.
    codex = test::writeScript(home.root(), "codex", body);
    return CodexAppServer(timeout, [codex = codex] { return std::optional(codex); });
  }

  // Sends `requests` empty parameter objects, a number that should match the one given to
  // `server`. An exception other than ProbeError is not caught here and fails the test.
  std::string failure(const CodexAppServer& client, int requests = 1) {
    try {
      client.requestBatch("m", std::vector<nlohmann::json>(static_cast<std::size_t>(requests), nlohmann::json::object()));
    } catch (const ProbeError& error) {
      return error.message();
    }
    return "(no failure)";
  }

  // False as well when the peer was ended before it even recorded its pid (a loaded machine).
  bool peerStillExists() {
    auto file = home.root() / "pid";
    if (!std::filesystem::exists(file)) return false;
    auto text = test::readText(file);
    if (text.empty()) return false;
    // Signal 0 delivers nothing and just checks that the pid exists. An ended child that nobody
    // has waited for still exists, so false here means reaped as well as ended.
    return ::kill(std::stoi(text), 0) == 0;
  }

  test::TempHome home;
  std::filesystem::path codex;
};

}  // namespace

TEST_F(CodexAppServerTest, WritesTheHandshakeAndOneLinePerRequest) {
  // The two replies are there to let the batch finish; what counts is what the script recorded.
  auto client = server("echo '{\"id\":2,\"result\":{}}'; echo '{\"id\":3,\"result\":{}}'", 2);
  // The quote inside the first thread id shows that parameters are escaped as JSON and stay on one
  // line.
  client.requestBatch("thread/read", {{{"threadId", "a\"b"}}, {{"threadId", "c"}}});
  EXPECT_EQ(test::readText(home.root() / "args"), "app-server\n");
  // `initialize` carries id 1 and `initialized`, a notification, carries none; the two requests
  // follow with ids 2 and 3.
  EXPECT_EQ(test::readText(home.root() / "input"),
            "{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"vesk\",\"version\":\"1.0.0\"}}}\n"
            "{\"method\":\"initialized\",\"params\":{}}\n"
            "{\"id\":2,\"method\":\"thread/read\",\"params\":{\"threadId\":\"a\\\"b\"}}\n"
            "{\"id\":3,\"method\":\"thread/read\",\"params\":{\"threadId\":\"c\"}}\n");
}

TEST_F(CodexAppServerTest, RepliesComeBackInRequestOrderWhateverElseIsPrinted) {
  // Id 3 is answered before id 2, among lines that must not count: text that isn't JSON, a
  // notification, an id given as a string, ids outside 2 and 3, an array, and a reply on standard
  // error. Id 2 is answered twice, and the first one stands. The closing `sleep 30` keeps the peer
  // alive after its replies, so its absence afterwards is the client's doing.
  auto client = server(R"(
echo '{"id":1,"result":{"userAgent":"x"}}'
echo 'not json'
echo '{"method":"configWarning","params":{}}'
echo '{"id":"2","result":"string id"}'
echo '{"id":0}'; echo '{"id":4}'; echo '[2]'
echo '{"id":2,"error":{"code":1,"message":"replaced"}}' >&2
echo '{"id":3,"result":"three"}'
echo '{"id":2,"result":"first"}'
printf '{"id":2,"result":"second"}\r\n'
sleep 30
)", 2);
  auto replies = client.requestBatch("m", {nlohmann::json::object(), nlohmann::json::object()});
  EXPECT_EQ(replies, (std::vector<std::string>{R"({"id":2,"result":"first"})", R"({"id":3,"result":"three"})"}));
  EXPECT_FALSE(peerStillExists()) << "the app server must be ended and reaped";
}

TEST_F(CodexAppServerTest, ALastLineWithoutLineFeedStillCounts) {
  // `printf` adds no line feed and the script then exits, so the bytes left over at the end of the
  // output have to be taken as a line.
  auto client = server("printf '{\"id\":2,\"result\":1}'");
  EXPECT_EQ(client.requestBatch("m", {nlohmann::json::object()}), std::vector<std::string>{R"({"id":2,"result":1})"});
}

TEST_F(CodexAppServerTest, FailuresOfThePeer) {
  EXPECT_EQ(failure(server("exit 0")), "codex app-server exited without a response");
  // One reply for two requests fails the whole batch; the reply that did arrive is not returned.
  EXPECT_EQ(failure(server("echo '{\"id\":2,\"result\":{}}'", 2), 2), "codex app-server exited without a response");

  auto hanging = server("sleep 30", 1, 300ms);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure(hanging), "codex app-server timed out");
  // The bound is far above the 300 ms limit to allow for a slow machine, yet still below the
  // script's own sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_FALSE(peerStillExists());

  // This shell ignores SIGTERM, so the client needs a stronger way to end it and must still leave
  // no process behind.
  auto ignoring = server("trap '' TERM; while :; do sleep 1; done", 1, 200ms);
  EXPECT_EQ(failure(ignoring), "codex app-server timed out");
  EXPECT_FALSE(peerStillExists());
}

TEST_F(CodexAppServerTest, AHugeLineIsSkippedNotHeld) {
  // A valid reply, but longer than the limit: dropped, and the next one is taken.
  server("printf '{\"id\":2,\"result\":\"'; head -c 70000 /dev/zero | tr '\\0' a; printf '\"}\\n'\n"
         "echo '{\"id\":2,\"result\":\"after\"}'", 0);
  // Calls `exchange` directly to set a limit of 4096 bytes, which the first reply exceeds with its
  // 70000 characters. The script was made for 0 requests, so it reads exactly the two lines "a"
  // and "b" before it prints.
  auto replies = CodexAppServer::exchange(codex, {"a", "b"}, 1, 120s, {}, 4096);
  EXPECT_EQ(replies, std::vector<std::string>{R"({"id":2,"result":"after"})"});
}

TEST_F(CodexAppServerTest, NoParamsStartsNothingAndNoExecutableIsNotFound) {
  CodexAppServer missing(1s, [] { return std::optional<std::filesystem::path>(); });
  // An empty batch returns before a missing executable can matter; the same client fails below as
  // soon as there is a request to send.
  EXPECT_TRUE(missing.requestBatch("m", {}).empty());
  EXPECT_FALSE(missing.isAvailable());
  EXPECT_EQ(failure(missing), "codex CLI not found");
}

TEST_F(CodexAppServerTest, RequestGivesTheResultOrTheErrorMessage) {
  // `request` unwraps the `result` value, while `requestBatch` returns the whole reply lines.
  EXPECT_EQ(server("echo '{\"id\":2,\"result\":{\"data\":[]}}'").request("hooks/list", nlohmann::json::object()),
            (nlohmann::json{{"data", nlohmann::json::array()}}));
  try {
    server("echo '{\"id\":2,\"error\":{\"code\":-32600,\"message\":\"nope\"}}'").request("m", {});
    FAIL() << "expected an error";
  } catch (const CodexAppServer::RpcError& error) {
    EXPECT_STREQ(error.what(), "nope");
    EXPECT_EQ(error.code, -32600);
  }
}

TEST_F(CodexAppServerTest, ProviderTurnsTheReplyIntoAReadingOrTheParserError) {
  // The window's id comes from its length: 300 minutes gives "codex-300".
  CodexUsageProvider provider(server(
      R"(echo '{"id":2,"result":{"rateLimits":{"primary":{"usedPercent":7,"windowDurationMins":300}}}}')"));
  EXPECT_TRUE(provider.isAvailable());
  auto reading = provider.fetch({});
  ASSERT_EQ(reading.windows.size(), 1u);
  EXPECT_EQ(reading.windows[0].id, "codex-300");

  // Through the provider an error reply surfaces as the parser's ParseError, not as the RpcError
  // that `request` throws.
  CodexUsageProvider rejected(server(R"(echo '{"id":2,"error":{"code":1}}')"));
  EXPECT_THROW(rejected.fetch({}), ParseError);
}

TEST(CodexAppServerReal, SignedOutAppServerAsksForASignIn) {
  auto codex = test::installedTool("codex");
  if (!codex) VESK_AGENT_TOOL_MISSING("the Codex CLI is not installed");
  test::TempHome home;
  CodexUsageProvider provider(CodexAppServer(CodexAppServer::kTimeout, [&] { return codex; }));
  try {
    provider.fetch({});
    FAIL() << "a signed-out Codex gave a reading";
  } catch (const SetupRequired& signIn) {
    EXPECT_EQ(signIn.setup(), ProviderSetup::codexSignedOut) << signIn.message();
  }
  // A batch gets every reply, with notifications interleaved.
  auto replies = CodexAppServer(CodexAppServer::kTimeout, [&] { return codex; })
                     .requestBatch("hooks/list", {nlohmann::json::object(), nlohmann::json::object()});
  ASSERT_EQ(replies.size(), 2u);
  // The two requests went out as ids 2 and 3, so the second reply has to be the one with id 3,
  // whatever order they arrived in.
  EXPECT_EQ(nlohmann::json::parse(replies[1])["id"], 3);
}
