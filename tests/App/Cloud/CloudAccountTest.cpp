/*
 * Takes an account through sign-in by email and with Apple, refresh, sign-out and deletion, and
 * checks what each leaves behind. The fixture scripts one answer per route; a test replaces
 * answers, starts an operation, waits for its callback, and then compares the account's state, the
 * requests the service received, the keychain and the defaults. The token may be in the keychain
 * only, while the cached account and the device ID are in the defaults. Accounts made in one test
 * share these stores, so a second one acts as a restart of the app.
 */
#include "App/Cloud/CloudAccount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "App/Cloud/WebAuthenticationSession.h"
#include "Platform/Defaults.h"
#include "Platform/Dates.h"
#include "Platform/JsonParse.h"
#include "tests/App/Cloud/CloudTestService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SecretServiceSession.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using test::CloudTestService;

// This answer and kAnn below must agree field by field, since the tests compare the decoded
// account with kAnn.
constexpr const char* kMe =
    R"({"email":"ann@example.com","plan":"pro","max_sites":20,"min_interval_minutes":1,"allowed_channels":["email"],"history_days":30})";
// The device ID is in lower case here. The defaults keep it in upper case, while the sign-out
// request uses lower case again, so the tests expect both forms.
constexpr const char* kLogin =
    R"({"device":{"id":"6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b","name":"Test Desk"},"token":"tok-e2e-5f1d9c"})";
const CloudMe kAnn{"ann@example.com", "pro", 20, 1, {"email"}, 30};
// A fixed time, so the time of the last refresh can be compared exactly.
const auto kNow = Dates::fromSecondsSince1970(1772352930);

// The account against the HTTPS test service and a real Secret Service.
class CloudAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VESK_REQUIRE_SECRET_SERVICE();
    test::qtApp();
    // The keychain item is the same for each test and isn't inside the temporary home, so a token
    // left by an earlier test must be removed before an account is made.
    keychain.remove();
    // These answers let each operation succeed. A test that wants a failure replaces the one route
    // it is about, and must put it back if it signs in again later.
    service.on("GET /api/v1/me", CloudTestService::json(200, kMe));
    service.on("POST /api/v1/auth/email/start", CloudTestService::json(200, R"({"attempt_id":"email-1"})"));
    service.on("POST /api/v1/auth/email/verify", CloudTestService::json(200, kLogin));
    service.on("POST /api/v1/auth/apple/start",
               CloudTestService::json(200, R"({"attempt_id":"apple-1","authorize_url":"https://appleid.example/auth?s=1"})"));
    service.on("POST /api/v1/auth/apple/finish", CloudTestService::json(200, kLogin));
    service.on("DELETE /api/v1/devices/6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b", {204, {}, ""});
    service.on("DELETE /api/v1/me", {204, {}, ""});
  }

  // Makes a new account on the same keychain, defaults and service, with a fixed device name,
  // language and time. What a second account knows can only come from those stores or the service.
  std::unique_ptr<CloudAccount> makeAccount() {
    CloudAccount::Environment environment;
    environment.deviceName = [] { return std::string("Test Desk"); };
    environment.language = [] { return std::string("de"); };
    environment.now = [] { return kNow; };
    return std::make_unique<CloudAccount>(keychain, defaults, service.baseURL(), service.transport(), environment);
  }

  // Runs `operation(done)` and waits for `done`.
  static void await(const std::function<void(CloudAccount::Done)>& operation) {
    bool finished = false;
    operation([&] { finished = true; });
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after a
    // timeout still run.
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, std::chrono::seconds(30)));
  }

  // Sends three requests when it succeeds: the start, the verification, and the fetch of the
  // account with the new token. The service doesn't compare the code, so its scripted answer
  // decides the outcome.
  void signInByEmail(CloudAccount& account) {
    await([&](auto done) { account.requestEmailCode("ann@example.com", done); });
    await([&](auto done) { account.verifyEmailCode("123456", done); });
  }

  // Reads the token with another program, by the attributes it is stored under, so the check
  // doesn't rely on the class that wrote it. The result is empty when there is no such item.
  static std::string secretToolLookup() {
    return test::runProgram("secret-tool", {"lookup", "service", "app.halvendrik.Vesk.cloud", "account", "device-token"}, "")
        .out;
  }

  test::TempHome home;
  const KeychainItem keychain = KeychainItem::deviceToken();
  Defaults defaults{home.root() / "config/app.halvendrik.Vesk/defaults.json"};
  CloudTestService service;
};

TEST_F(CloudAccountTest, EmailSignInKeepsTheTokenInTheSecretServiceOnly) {
  auto account = makeAccount();
  // The spaces and the line break around the address must be gone from both the pending attempt
  // and the request.
  await([&](auto done) { account->requestEmailCode("  ann@example.com\n", done); });
  ASSERT_TRUE(account->pendingEmail());
  EXPECT_EQ(account->pendingEmail()->email, "ann@example.com");
  EXPECT_EQ(account->pendingEmail()->attemptID, "email-1");
  const auto start = JsonParse::parseOrThrow(service.requests().back().body);
  EXPECT_EQ(start.at("email"), "ann@example.com");
  EXPECT_EQ(start.at("device_name"), "Test Desk");
  EXPECT_EQ(start.at("lang"), "de");
  EXPECT_EQ(start.at("code_challenge"), account->pendingEmail()->pkce.challenge);

  // People type codes with spaces and dashes: " 123-456 " must reach the service as "123456".
  await([&](auto done) { account->verifyEmailCode(" 123-456 ", done); });
  const auto verify = JsonParse::parseOrThrow(service.requests().at(1).body);
  EXPECT_EQ(verify.at("attempt_id"), "email-1");
  EXPECT_EQ(verify.at("code"), "123456");
  // The attempt, the code and the verifier, and nothing else.
  EXPECT_EQ(verify.size(), 3u);
  // The start sends only the challenge, a hash of the verifier. The verification must send the
  // verifier from which that challenge was made, or the service couldn't tie the two requests
  // together.
  EXPECT_EQ(PKCE::challengeOf(verify.at("code_verifier")), start.at("code_challenge")) << "the verifier of the attempt";
  // Index 2 is the fetch of the account, the first request that carries the token from the login
  // answer.
  EXPECT_EQ(service.requests().at(2).headers.at("authorization"), "Bearer tok-e2e-5f1d9c");

  EXPECT_EQ(account->me(), kAnn);
  EXPECT_TRUE(account->isSignedIn());
  EXPECT_FALSE(account->isWorking());
  EXPECT_EQ(account->error(), std::nullopt);
  EXPECT_EQ(account->pendingEmail(), std::nullopt);
  EXPECT_EQ(account->refreshedAt(), kNow);
  EXPECT_EQ(defaults.stringValue("cloudDeviceID"), "6F1C2B0A-3D4E-4F50-8A9B-0C1D2E3F4A5B");
  EXPECT_EQ(CloudMe::fromCache(*defaults.value("cloudAccount")), kAnn);
  EXPECT_EQ(secretToolLookup(), "tok-e2e-5f1d9c");

  // Looks for the token in each regular file under the home, read as bytes, so a copy in the
  // defaults or any other file there would be found.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.root())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find("tok-e2e-5f1d9c"), std::string::npos) << entry.path();
  }

  // The next start finds the session again.
  auto restarted = makeAccount();
  // The stored session is restored after the constructor has returned, so the test waits for it.
  EXPECT_TRUE(test::waitUntil([&] { return restarted->me() == kAnn; }));
}

TEST_F(CloudAccountTest, FailedSignInsLeaveNoTokenAndNoAccount) {
  // One route is replaced per case. The pending attempt is kept in each of them, so the user can
  // try the code again without asking for a new one.
  struct Case {
    const char* name;
    const char* route;
    CloudTestService::Response answer;
    std::string error;
    bool keepsPending;
  };
  // The failures come at different points: the code is refused, the login succeeds but the account
  // can't be fetched, the login answer can't be decoded, and the service sends a text of its own,
  // which must come through unchanged.
  const std::vector<Case> cases = {
      {"wrong code", "POST /api/v1/auth/email/verify", CloudTestService::json(401, "{}"), "The code is wrong or expired.", true},
      {"account fetch fails", "GET /api/v1/me", {503, {}, ""}, "The Vesk server failed (HTTP 503).", true},
      {"login answer without a token", "POST /api/v1/auth/email/verify",
       CloudTestService::json(200, R"({"device":{"id":"6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b","name":"x"}})"),
       "The data couldn't be read because it isn't in the correct format.", true},
      {"hostile detail", "POST /api/v1/auth/email/verify",
       CloudTestService::json(400, R"({"detail":"<script>alert(1)</script>"})"), "<script>alert(1)</script>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Signed in first: the failed attempt must not leave that account showing without a token.
    keychain.remove();
    auto account = makeAccount();
    signInByEmail(*account);
    ASSERT_TRUE(account->isSignedIn());

    service.on(c.route, c.answer);
    await([&](auto done) { account->requestEmailCode("ann@example.com", done); });
    await([&](auto done) { account->verifyEmailCode("000000", done); });
    EXPECT_EQ(account->error(), c.error);
    // The earlier sign-in must be gone from memory, keychain and cache alike; the device ID alone
    // stays, as checked below.
    EXPECT_EQ(account->me(), std::nullopt);
    EXPECT_EQ(keychain.read(), std::nullopt);
    EXPECT_EQ(defaults.value("cloudAccount"), std::nullopt);
    EXPECT_EQ(account->pendingEmail().has_value(), c.keepsPending);
    EXPECT_EQ(defaults.stringValue("cloudDeviceID"), "6F1C2B0A-3D4E-4F50-8A9B-0C1D2E3F4A5B");
    EXPECT_FALSE(account->isWorking());
    // Both routes are put back, whichever the case replaced, because the next case begins with a
    // sign-in that must succeed.
    service.on("POST /api/v1/auth/email/verify", CloudTestService::json(200, kLogin));
    service.on("GET /api/v1/me", CloudTestService::json(200, kMe));
  }
}

TEST_F(CloudAccountTest, RefreshSignOutAndDeletion) {
  auto account = makeAccount();
  // The callback must come even though there is nothing to do; otherwise this wait would time out.
  await([&](auto done) { account->refresh(done); });
  EXPECT_TRUE(service.requests().empty()) << "no token, no request";

  signInByEmail(*account);
  // The plan changes from "pro" to "team", so the checks can tell a fetched account from the one
  // of the sign-in, both in memory and in the cache.
  service.on("GET /api/v1/me", CloudTestService::json(200, R"({"email":"ann@example.com","plan":"team","max_sites":50,
      "min_interval_minutes":1,"allowed_channels":["email"],"history_days":90})"));
  await([&](auto done) { account->refresh(done); });
  EXPECT_EQ(account->me()->plan, "team");
  EXPECT_EQ(CloudMe::fromCache(*defaults.value("cloudAccount")).plan, "team");

  service.on("GET /api/v1/me", {500, {}, ""});
  await([&](auto done) { account->refresh(done); });
  EXPECT_EQ(account->me()->plan, "team") << "other failures are only logged";
  EXPECT_EQ(account->error(), std::nullopt);

  // A failed deletion keeps the user signed in and sets the error, while the failed refresh above
  // set none.
  service.on("DELETE /api/v1/me", {500, {}, ""});
  await([&](auto done) { account->deleteAccount(done); });
  EXPECT_TRUE(account->isSignedIn());
  EXPECT_EQ(account->error(), "The Vesk server failed (HTTP 500).");

  // The number of requests so far is the index of the next one, which must be the removal of this
  // device.
  const auto before = service.requests().size();
  await([&](auto done) { account->signOut(done); });
  EXPECT_EQ(service.routes().at(before), "DELETE /api/v1/devices/6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b");
  EXPECT_FALSE(account->isSignedIn());
  EXPECT_EQ(keychain.read(), std::nullopt);
  EXPECT_EQ(secretToolLookup(), "");
  EXPECT_EQ(defaults.value("cloudDeviceID"), std::nullopt);
  EXPECT_EQ(defaults.value("cloudAccount"), std::nullopt);

  // This route still answers 500 from above, and a sign-in needs the account fetch to succeed.
  service.on("GET /api/v1/me", CloudTestService::json(200, kMe));
  signInByEmail(*account);
  ASSERT_TRUE(account->isSignedIn());
  service.on("DELETE /api/v1/me", {204, {}, ""});
  await([&](auto done) { account->deleteAccount(done); });
  EXPECT_FALSE(account->isSignedIn());
  EXPECT_EQ(account->error(), std::nullopt);
  EXPECT_EQ(keychain.read(), std::nullopt);

  // Signed out, there is no account to delete: the operation still calls back, with an error that
  // asks for a sign-in.
  await([&](auto done) { account->deleteAccount(done); });
  EXPECT_EQ(account->error(), "Sign in to your Vesk account first.");
}

TEST_F(CloudAccountTest, UnauthorizedAnswersSignOutEverywhere) {
  auto account = makeAccount();
  signInByEmail(*account);
  // Errors from elsewhere are handed to the account this way. A server failure changes nothing; an
  // unauthorized answer ends the session.
  account->handle(std::make_exception_ptr(CloudError::server(500)));
  EXPECT_TRUE(account->isSignedIn());
  account->handle(std::make_exception_ptr(CloudError::unauthorized()));
  EXPECT_FALSE(account->isSignedIn());
  EXPECT_EQ(account->error(), "The sign-in expired or was revoked. Sign in again.");
  EXPECT_EQ(keychain.read(), std::nullopt);
  // Here the device ID goes too, unlike after a failed sign-in, which keeps it.
  EXPECT_EQ(defaults.value("cloudDeviceID"), std::nullopt);

  // The same rule through a request of the account's own: the refresh gets a 401 and must end as
  // the call above did.
  signInByEmail(*account);
  service.on("GET /api/v1/me", CloudTestService::json(401, "{}"));
  await([&](auto done) { account->refresh(done); });
  EXPECT_FALSE(account->isSignedIn());
  EXPECT_EQ(account->error(), "The sign-in expired or was revoked. Sign in again.");
}

TEST_F(CloudAccountTest, StartRestoresTheCachedAccountOnlyWithAToken) {
  // Makes an account, waits until it reports that restoring has finished, and returns what it
  // found. The signal is connected after construction, so this works only because restoring ends
  // later, from the event loop.
  auto restored = [&] {
    auto account = makeAccount();
    bool settled = false;
    QObject::connect(account.get(), &CloudAccount::restoreFinished, [&] { settled = true; });
    EXPECT_TRUE(test::waitUntil([&] { return settled; }, std::chrono::seconds(30)));
    return account->me();
  };
  defaults.set("cloudAccount", kAnn.cacheDocument());
  EXPECT_EQ(restored(), std::nullopt) << "no token";
  keychain.write("t");
  EXPECT_EQ(restored(), kAnn);
  // The token is still there, so only the cache can be the reason for the empty result: it has an
  // email but none of the other fields.
  defaults.set("cloudAccount", nlohmann::json{{"email", "x"}});
  EXPECT_EQ(restored(), std::nullopt) << "a cache that does not decode";
}

TEST_F(CloudAccountTest, AppleSignInThroughTheCallbackLink) {
  std::vector<std::string> opened;
  // Stands for the desktop's browser: it records the address and reports that it was opened. The
  // user's return is played by passing links to the session.
  WebAuthenticationSession browser([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  auto account = makeAccount();

  // A link while nothing waits does nothing.
  EXPECT_TRUE(browser.handleLink("vesk://auth/callback?attempt=apple-1&code=early"));

  bool finished = false;
  account->signInWithApple(browser.authenticate(), [&] { finished = true; });
  // The session waits only after the start request has been answered, because the address to open
  // comes from that answer. A link passed before this would find nothing waiting.
  ASSERT_TRUE(test::waitUntil([&] { return browser.isWaiting(); }));
  EXPECT_EQ(opened, std::vector<std::string>{"https://appleid.example/auth?s=1"});
  EXPECT_TRUE(account->isWorking());
  EXPECT_TRUE(browser.handleLink("vesk://auth/callback?attempt=apple-1&code=apple-code"));
  ASSERT_TRUE(test::waitUntil([&] { return finished; }, std::chrono::seconds(30)));
  EXPECT_TRUE(account->isSignedIn());
  EXPECT_EQ(account->error(), std::nullopt);
  EXPECT_EQ(service.routes(), (std::vector<std::string>{"POST /api/v1/auth/apple/start", "POST /api/v1/auth/apple/finish",
                                                        "GET /api/v1/me"}));
  const auto start = JsonParse::parseOrThrow(service.requests()[0].body);
  const auto finish = JsonParse::parseOrThrow(service.requests()[1].body);
  EXPECT_EQ(start.at("platform"), "mac");
  EXPECT_EQ(start.at("code_challenge_method"), "S256");
  EXPECT_EQ(finish.at("attempt_id"), "apple-1");
  EXPECT_EQ(finish.at("code"), "apple-code");
  // As with the email code, the verifier sent at the end must belong to the challenge sent at the
  // start.
  EXPECT_EQ(PKCE::challengeOf(finish.at("code_verifier")), start.at("code_challenge"));
  EXPECT_EQ(secretToolLookup(), "tok-e2e-5f1d9c");
  EXPECT_FALSE(browser.handleLink("https://example.com/")) << "not a sign-in link";
  EXPECT_TRUE(browser.handleLink("vesk://auth/callback?attempt=apple-1&code=apple-code")) << "a replay does nothing";
  // Still the start, the finish and the account fetch: the repeated link sent nothing.
  EXPECT_EQ(service.requests().size(), 3u);
}

TEST_F(CloudAccountTest, AppleSignInEndsAsTheCallbackSays) {
  // An empty error means that the sign-in ended quietly, as it does when the user cancels, on
  // Apple's page or in the app.
  struct Case {
    const char* name;
    std::function<void(WebAuthenticationSession&)> userAction;
    std::optional<std::string> error;
  };
  // The service gave out "apple-1", so a link with "apple-0" belongs to another attempt and its
  // code must not be used. "%ZZ" is no valid percent-encoding, so that link fails too, though its
  // attempt is right.
  const std::vector<Case> cases = {
      {"callback for another attempt",
       [](auto& b) { b.handleLink("vesk://auth/callback?attempt=apple-0&code=C"); },
       "Apple sign-in failed. Try again."},
      {"malformed callback", [](auto& b) { b.handleLink("vesk://auth/callback?attempt=apple-1&code=%ZZ"); },
       "Apple sign-in failed. Try again."},
      {"cancelled at Apple", [](auto& b) { b.handleLink("vesk://auth/callback?error=cancelled"); }, std::nullopt},
      {"the user pressed Cancel", [](auto& b) { b.cancel(); }, std::nullopt},
      {"Apple not configured",
       [](auto& b) { b.handleLink("vesk://auth/callback?attempt=apple-1&error=apple_not_configured"); },
       "Sign in with Apple isn't available right now. Use the email code instead."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebAuthenticationSession browser([](const std::string&) { return true; });
    auto account = makeAccount();
    // An old error must be cleared by the new attempt, which shows in the cancelled cases, where
    // no error is expected at the end.
    account->setError("old text");
    const auto before = service.requests().size();
    bool finished = false;
    account->signInWithApple(browser.authenticate(), [&] { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return browser.isWaiting(); }));
    c.userAction(browser);
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, std::chrono::seconds(30)));
    EXPECT_EQ(account->error(), c.error);
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_FALSE(account->isWorking());
    EXPECT_EQ(keychain.read(), std::nullopt);
    EXPECT_EQ(service.requests().size(), before + 1) << "only the start reached the service";
  }

  // Here the start itself fails, so there is no address to open: the session never waits, and the
  // message is the one for Apple sign-in not being available.
  service.on("POST /api/v1/auth/apple/start", {503, {}, ""});
  WebAuthenticationSession browser([](const std::string&) { return true; });
  auto account = makeAccount();
  await([&](auto done) { account->signInWithApple(browser.authenticate(), done); });
  EXPECT_EQ(account->error(), "Sign in with Apple isn't available right now. Use the email code instead.");
  EXPECT_FALSE(browser.isWaiting());
}

}  // namespace
}  // namespace vesk
