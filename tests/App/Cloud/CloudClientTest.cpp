/*
 * Runs CloudClient against a local HTTPS test service and checks what each kind of answer or
 * missing answer becomes for the caller. A test first sets the service's answer for a method and
 * path, then calls the client through outcome(), which turns the exceptions of interest into a
 * value that can be compared. The requests the service recorded show what was really sent. The
 * fixture owns the service and the token, and its clients read that token through a callback under
 * a lock, so a test can change it after a client is built.
 */
#include "App/Cloud/CloudClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <variant>

#include "Platform/Defaults.h"
#include "Platform/JsonFields.h"
#include "Platform/JsonParse.h"
#include "tests/support/TempHome.h"
#include "tests/App/Cloud/CloudTestService.h"
#include "tests/support/ClosedPort.h"

namespace vesk {
namespace {

using test::CloudTestService;
using Response = CloudTestService::Response;

constexpr const char* kMe =
    R"({"email":"ann@example.com","plan":"pro","max_sites":20,"min_interval_minutes":1,"allowed_channels":["email","telegram"],"history_days":30})";
constexpr const char* kSettings = R"({"telegram_chat_id":"-100123","has_custom_bot_token":true})";
// Parsed from upper-case text on purpose. The client writes the id in lower case in request paths
// and in upper case in the sync body, and the tests below check both forms.
const Uuid kDevice = *Uuid::parse("6F1C2B0A-3D4E-4F50-8A9B-0C1D2E3F4A5B");

// What an operation ended in: success, a CloudError, or an answer that did not decode.
struct Decoded {
  // Carries no data, so two decoding failures compare equal whatever caused them. The variant
  // needs this operator for its own comparison.
  bool operator==(const Decoded&) const = default;
};
using Result = std::variant<std::monostate, CloudError, Decoded>;

// Catches just the two exception types a client call is expected to end in. Any other exception
// passes through and fails the test instead of being counted as a result.
Result outcome(const std::function<void()>& operation) {
  try {
    operation();
    return std::monostate{};
  } catch (const CloudError& error) {
    return error;
  } catch (const JsonFields::DecodeError&) {
    return Decoded{};
  }
}

// Gives failed expectations a readable text. Once the first two alternatives are ruled out, the
// variant can only hold a CloudError, so the last get cannot throw for a wrong type.
std::string describe(const Result& result) {
  if (std::holds_alternative<std::monostate>(result)) return "success";
  if (std::holds_alternative<Decoded>(result)) return "decoding failure";
  return "CloudError: " + std::get<CloudError>(result).description();
}

class CloudClientTest : public ::testing::Test {
 protected:
  // Builds a client that trusts the test service, because the transport comes from the service
  // itself. The token callback captures the fixture and copies the token under the lock each time
  // it runs, so a client must not be used after its fixture is gone.
  CloudClient client(URLSessionTransport::Options options = {}) {
    return CloudClient(service.baseURL(), service.transport(std::move(options)), [this] {
      std::lock_guard guard(lock);
      return token;
    });
  }

  CloudTestService service;
  // Guards token, which the callback handed to each client reads. A test that changes token after
  // building a client takes this lock first.
  std::mutex lock;
  std::optional<std::string> token = "device-token-1";
};

TEST_F(CloudClientTest, AnswersMapToTheStatusTable) {
  struct Case {
    const char* name;
    Response answer;
    std::function<void(const CloudClient&)> operation;
    Result expected;
  };
  // The operations take the client as a parameter, so the loop below can give each case a new one
  // and no client state passes from one case to the next.
  const auto me = [](const CloudClient& c) { c.me(); };
  const auto remove = [](const CloudClient& c) { c.deleteAccount(); };
  const auto appleStart = [](const CloudClient& c) { c.startAppleSignIn(PKCE::make(), "Desk"); };
  // 5u << 20 is 5,242,880 letters, plus 12 characters of JSON around them. The text is well-formed
  // JSON, so it is the size that makes the client refuse it.
  const std::string huge = R"({"email":")" + std::string(5u << 20, 'a') + "\"}";
  // A 4xx answer is rejected with its detail when that is readable text, otherwise with "HTTP" and
  // the status; 401 and 429 have errors of their own and ignore the body. In the 422 case the byte
  // C3 opens a two-byte UTF-8 sequence that the closing quote cannot complete, so the detail is
  // dropped and "HTTP 422" remains. A 503 is a plain server error for me() but points to the email
  // code at the Apple start, while a 500 there stays a server error.
  const std::vector<Case> cases = {
      {"204 without a body, nothing to read", {204, {}, ""}, remove, std::monostate{}},
      {"204 where an answer is expected", {204, {}, ""}, me, Decoded{}},
      {"200 with a body that is not JSON", {200, {}, "<html>hello</html>"}, me, Decoded{}},
      {"200 with a cut-off body", {200, {}, kMe, false, true}, me, CloudError::network()},
      {"200 with a body past the limit", {200, {}, huge}, me, CloudError::network()},
      {"an unfollowed redirect", {302, {{"Location", "https://example.com/"}}, ""}, me, CloudError::server(302)},
      {"404 with an HTML body", {404, {{"Content-Type", "text/html"}}, "<h1>Not Found</h1>"}, me,
       CloudError::rejected("HTTP 404")},
      {"400 with a detail", CloudTestService::json(400, R"({"detail":"Bad <b>address</b>\n"})"), me,
       CloudError::rejected("Bad <b>address</b>\n")},
      {"400 whose detail is not text", CloudTestService::json(400, R"({"detail":42})"), me,
       CloudError::rejected("HTTP 400")},
      {"422 with invalid UTF-8 in the detail", {422, {}, "{\"detail\":\"caf\xC3\"}"}, me,
       CloudError::rejected("HTTP 422")},
      {"401, whatever the body says", CloudTestService::json(401, R"({"detail":"nope"})"), me,
       CloudError::unauthorized()},
      {"429, whatever the body says", CloudTestService::json(429, R"({"detail":"slow down"})"), me,
       CloudError::rateLimited()},
      {"500", {500, {}, "oops"}, me, CloudError::server(500)},
      {"503", {503, {}, ""}, me, CloudError::server(503)},
      {"503 at the Apple start",
       {503, {}, ""},
       appleStart,
       CloudError::rejected("Sign in with Apple isn't available right now. Use the email code instead.")},
      {"500 at the Apple start", {500, {}, ""}, appleStart, CloudError::server(500)},
  };
  // The same answer is set on all three routes, so the table need not say which one its operation
  // calls. Setting a route again replaces the answer of the previous case.
  for (const auto& c : cases) {
    for (const char* route : {"GET /api/v1/me", "DELETE /api/v1/me", "POST /api/v1/auth/apple/start"})
      service.on(route, c.answer);
    const Result result = outcome([&] { c.operation(client()); });
    // The text comparison makes a failure easy to read. The comparison of the values after it
    // would still notice two different errors that happened to share a text.
    EXPECT_EQ(describe(result), describe(c.expected)) << c.name;
    EXPECT_EQ(result, c.expected) << c.name;
  }
}

TEST_F(CloudClientTest, ServerThatNeverAnswersOrIsNotTrustedCannotBeReached) {
  // The 300 ms limit makes the client give up soon on a service that holds the request open, so
  // the test does not wait for the default limit.
  service.on("GET /api/v1/me", Response{.hang = true});
  EXPECT_EQ(outcome([&] { client({.timeoutLimit = std::chrono::milliseconds(300)}).me(); }), Result(CloudError::network()));

  // A transport that trusts only the system's store refuses the self-signed test server.
  service.on("GET /api/v1/me", CloudTestService::json(200, kMe));
  // The route now has a good answer, so the refused certificate is the one thing left that can
  // make this call fail.
  CloudClient untrusting(service.baseURL(), std::make_shared<URLSessionTransport>(), [] { return "t"; });
  EXPECT_EQ(outcome([&] { untrusting.me(); }), Result(CloudError::network()));
}

// A reply past the size limit, a refused certificate and a time-out all show the one "can't be
// reached" text; the log says which it was, and never carries the token, a bot token or an id.
TEST_F(CloudClientTest, NoAnswerShowsTheUnreachableTextAndLogsTheCause) {
  // Each test runs in a process of its own: this decides where this process's log goes.
  ::setenv("VESK_LOG_STDERR", "1", 1);
  const std::string huge = R"({"email":")" + std::string(5u << 20, 'a') + "\"}";
  // The oversized answer is set on two routes so that one of the failing requests carries a bot
  // token in its body. That gives the search for secrets in the log something to find if the body
  // were ever logged.
  service.on("GET /api/v1/me", CloudTestService::json(200, huge));
  service.on("PUT /api/v1/notifications/settings", CloudTestService::json(200, huge));
  service.on("DELETE /api/v1/devices/6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b", Response{.hang = true});
  // Uses the same token text as the fixture, since the log is searched for exactly that text.
  const CloudClient untrusting(service.baseURL(), std::make_shared<URLSessionTransport>(), [] { return "device-token-1"; });
  struct Case {
    const char* name;
    std::function<void()> operation;
    std::string cause;
  } const cases[] = {
      {"a reply past the limit", [&] { client().me(); }, "No answer to GET me: The server's answer is too large."},
      {"a reply past the limit to a bot token",
       [&] { client().updateNotificationSettings(std::nullopt, "12345:bot-secret"); },
       "No answer to PUT notifications/settings: The server's answer is too large."},
      {"an untrusted certificate", [&] { untrusting.me(); },
       "No answer to GET me: A secure connection to the server could not be made."},
      {"no answer in time", [&] { client({.timeoutLimit = std::chrono::milliseconds(300)}).revokeDevice(kDevice); },
       "No answer to DELETE devices/<private>: The server took too long to answer."},
  };
  for (const auto& c : cases) {
    // Capturing starts just before the operation and ends before the expectations, so each log
    // holds the lines of one case and failure messages are not swallowed. outcome() turns the
    // expected exceptions into values, which lets the capture be closed after a failed call too.
    testing::internal::CaptureStderr();
    const Result result = outcome(c.operation);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, Result(CloudError::network())) << c.name << ": " << describe(result);
    EXPECT_EQ(CloudError::network().description(), "The Vesk server can't be reached.");
    EXPECT_NE(log.find(c.cause), std::string::npos) << c.name << ": " << log;
    // The id is looked for in both cases: kDevice is written in upper case above, but the request
    // path holds it in lower case. The expected log line shows <private> in its place.
    for (const char* secret : {"device-token-1", "bot-secret", "6f1c2b0a", "6F1C2B0A"})
      EXPECT_EQ(log.find(secret), std::string::npos) << c.name << ": " << log;
  }
}

TEST_F(CloudClientTest, TokenIsReadForEveryAuthenticatedRequestOnly) {
  service.on("GET /api/v1/me", CloudTestService::json(200, kMe));
  service.on("POST /api/v1/auth/email/start", CloudTestService::json(200, R"({"attempt_id":""})"));
  // Built while a token is still present. The steps below remove and replace the token, which
  // shows that the client asks for it at each authenticated request and does not keep the one from
  // its construction.
  const CloudClient c = client();
  {
    std::lock_guard guard(lock);
    token.reset();
  }
  EXPECT_EQ(outcome([&] { c.me(); }), Result(CloudError::signedOut()));
  EXPECT_TRUE(service.requests().empty()) << "a signed-out request must send nothing";

  {
    std::lock_guard guard(lock);
    token = "stored-later";
  }
  EXPECT_EQ(c.me().plan, "pro");
  // The empty attempt id from the service is returned as it is, not treated as a missing member.
  EXPECT_EQ(c.startEmailSignIn("a@b.c", "Desk", "en", PKCE::make()).attemptId, "");
  const auto requests = service.requests();
  // Must stop the test on a mismatch, because the lines below index into the list. Two requests
  // means the signed-out attempt above left no trace.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer stored-later");
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
  EXPECT_EQ(requests[1].headers.count("authorization"), 0u) << "sign-in requests carry no token";
}

TEST_F(CloudClientTest, RequestsCarryTheirMethodPathAndBody) {
  service.on("PUT /api/v1/notifications/settings", CloudTestService::json(200, kSettings));
  service.on("POST /api/v1/notifications/telegram/test", {204, {}, ""});
  service.on("DELETE /api/v1/devices/6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b", {204, {}, ""});
  service.on("GET /api/v1/sites/6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b/history",
             CloudTestService::json(200, R"({"latency_24h":[],"latency_7d_hourly":[],"incidents":[]})"));
  service.on("PUT /api/v1/sites/sync", CloudTestService::json(200, "[]"));
  const CloudClient c = client();

  // An absent argument and an empty one mean different things. With nullopt the member is left out
  // of the body, so the first call sends just the chat id; with "" it is sent as an empty string,
  // so the second call sends just an empty bot token.
  EXPECT_EQ(c.updateNotificationSettings("-100123", std::nullopt), (CloudNotificationSettings{"-100123", true}));
  c.updateNotificationSettings(std::nullopt, "");
  c.sendTelegramTest();
  c.revokeDevice(kDevice);
  c.history(kDevice);
  c.syncSites({{kDevice, "Shop", "https://shop.example/", "", true, 5}});
  // Kept in a variable because the challenge is new for each PKCE, and the body check at the end
  // has to compare against the one that was sent.
  const PKCE pkce = PKCE::make();
  service.on("POST /api/v1/auth/email/start", CloudTestService::json(200, R"({"attempt_id":"at-1"})"));
  c.startEmailSignIn("ann@example.com", "Ann's laptop", "de", pkce);

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 7u);
  // Indexes follow the order of the calls above: 0 and 1 are the settings, 2 the Telegram test, 3
  // the revoked device, 4 the history, 5 the sync and 6 the email start. Use it only for requests
  // with a body, since it parses the text as JSON.
  auto body = [&](std::size_t i) { return JsonParse::parseOrThrow(requests[i].body); };
  EXPECT_EQ(body(0), nlohmann::json({{"telegram_chat_id", "-100123"}}));
  EXPECT_EQ(body(1), nlohmann::json({{"telegram_bot_token", ""}}));
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].body, "");
  EXPECT_EQ(requests[2].headers.count("content-type"), 0u) << "a request without a body has no Content-Type";
  EXPECT_EQ(requests[3].path(), "/api/v1/devices/6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b");
  EXPECT_EQ(body(5), nlohmann::json::parse(R"([{"id":"6F1C2B0A-3D4E-4F50-8A9B-0C1D2E3F4A5B","name":"Shop",
      "url":"https://shop.example/","keyword":"","enabled":true,"interval_minutes":5}])"));
  // The whole object is compared, so an extra member in the sign-in body fails the test just as a
  // missing one does.
  EXPECT_EQ(body(6), nlohmann::json({{"email", "ann@example.com"},
                                     {"platform", "mac"},
                                     {"device_name", "Ann's laptop"},
                                     {"lang", "de"},
                                     {"code_challenge", pkce.challenge},
                                     {"code_challenge_method", "S256"}}));
}

TEST(CloudClientBase, OnlyHttpsBaseURLsAreUsed) {
  const std::string fallback = std::string("https://") + CloudClient::kDefaultHost + "/api/v1/";
  auto transport = std::make_shared<URLSessionTransport>();
  // Nothing in this test sends a request, so an empty token callback is enough and no server has
  // to listen on the port.
  EXPECT_EQ(CloudClient("https://127.0.0.1:9/api/v1/", transport, {}).baseURL(), "https://127.0.0.1:9/api/v1/");
  for (const char* refused : {"http://cloud.example/api/v1/", "file:///etc/", "ftp://x/", ""})
    EXPECT_EQ(CloudClient(refused, transport, {}).baseURL(), fallback) << refused;

  // The host is a setting; anything but a plain host name leaves the default in place.
  test::TempHome home;
  Defaults defaults(home.root() / "defaults.json");
  EXPECT_EQ(CloudClient::liveBaseURL(defaults), fallback);
  const std::vector<std::pair<nlohmann::json, std::string>> stored = {
      {"cloud.example.org", "https://cloud.example.org/api/v1/"},
      {"evil.example/steal?x=", fallback},
      {"user@cloud.example.org", fallback},
      {"cloud.example.org:8443", fallback},
      {42, fallback},
  };
  for (const auto& [value, expected] : stored) {
    defaults.set(CloudClient::kHostKey, value);
    EXPECT_EQ(CloudClient::liveBaseURL(defaults), expected) << value.dump();
  }
}

// A request given up (cancelled, or no connection at all) is the network error; an answer
// without an HTTP status is the server's fault.
TEST_F(CloudClientTest, NoAnswerIsANetworkErrorAndNoStatusAServerError) {
  // The service's handler holds this by reference and stops it when the request arrives, so the
  // cancel hits a request already under way and not one that never started. No later request in
  // this test reaches that handler.
  std::stop_source cancel;
  // The cancel comes once the service has the request and keeps it unanswered.
  service.on("GET /api/v1/me", [&](const test::LocalHttpServer::Request&) {
    cancel.request_stop();
    return Response{.hang = true};
  });
  EXPECT_EQ(outcome([&] { client().me(cancel.get_token()); }), Result(CloudError::network()));

  const test::ClosedPort closed;
  // Uses the service's own transport, so trust in the certificate is not in question and the
  // closed port alone makes the call fail.
  CloudClient unconnected("https://127.0.0.1:" + std::to_string(closed.port()) + "/api/v1/", service.transport(),
                          [] { return "t"; });
  EXPECT_EQ(outcome([&] { unconnected.me(); }), Result(CloudError::network()));

  // Returns a default response from both calls without touching the network. Its status is 0, and
  // the client reports that number as a server error instead of treating the reply as no answer.
  struct WithoutStatus final : HTTPTransport {
    Http::Response data(const Http::Request&, std::stop_token) override { return {}; }
    Http::Response download(const Http::Request&, int, std::stop_token) override { return {}; }
  };
  CloudClient withoutStatus(service.baseURL(), std::make_shared<WithoutStatus>(), [] { return "t"; });
  EXPECT_EQ(outcome([&] { withoutStatus.me(); }), Result(CloudError::server(0)));
}

}  // namespace
}  // namespace vesk
