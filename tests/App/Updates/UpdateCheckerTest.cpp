/*
 * Drives an update checker through its whole cycle against fakes: it fetches a signed manifest,
 * verifies it, decides between up to date, available and required, stores the envelope, and
 * installs on request. The harness owns the clock, the transport, the wake source, the defaults
 * and the signing key, and counts installations and quit requests through callbacks. A test first
 * sets the answer with serve, then triggers a check and waits for it to end. Checkers made from
 * one harness share its defaults, which is how a restart is played.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "App/Updates/UpdateChecker.h"
#include "Core/Updates/InstallCount.h"
#include "Core/Updates/UpdateError.h"
#include "Core/Updates/UpdateInstaller.h"
#include "Platform/Crypto.h"
#include "Platform/Defaults.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/FakeScreenWatcher.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdateSigningKey.h"

namespace vesk {
namespace {

using Kind = UpdateDecision::Kind;
using namespace std::chrono_literals;

constexpr const char* kURL = "https://cloud.test/api/v1/releases/latest?platform=linux&channel=stable";
// The manifests are chosen around this number: build 50 with minimum 0 is available, build 50 with
// minimum 43 is required because 42 is below the minimum, and build 40 is up to date.
constexpr std::int64_t kRunningBuild = 42;

// The checker gets plain pointers to the scheduler and the defaults, and callbacks that capture
// this harness. The harness therefore has to outlive the checkers it makes, so tests declare it
// first.
struct CheckerHarness {
  CheckerHarness() { test::qtApp(); }

  std::unique_ptr<UpdateChecker> make(const std::string& key) {
    UpdateChecker::Dependencies deps;
    deps.scheduler = &scheduler;
    deps.transport = transport;
    deps.defaults = &defaults;
    deps.wake = wake;
    deps.manifestURL = kURL;
    deps.publicKey = key;
    deps.currentBuild = kRunningBuild;
    // The version is recorded before the failure is thrown, so a failed attempt counts as well. A
    // failure that has been set applies to later installations until it is replaced.
    deps.install = [this](const ReleaseManifest& manifest, std::stop_token) {
      installed.push_back(manifest.version);
      if (installFailure) std::rethrow_exception(installFailure);
    };
    deps.requestQuit = [this] { ++quitRequests; };
    return std::make_unique<UpdateChecker>(std::move(deps));
  }
  std::unique_ptr<UpdateChecker> make() { return make(signing.publicKey()); }

  // The service answers with this manifest, signed by `by`.
  std::string serve(long long build, long long minimum, const test::UpdateSigningKey& by) {
    const std::string envelope = by.envelope(test::manifestJson(std::to_string(build), build, minimum));
    transport->on(kURL, {200, envelope, std::nullopt});
    return envelope;
  }
  std::string serve(long long build, long long minimum) { return serve(build, minimum, signing); }

  void checkAndWait(UpdateChecker& checker) {
    // Read before the check starts, so that the wait needs a new request and not one left over
    // from an earlier check.
    const auto before = transport->requestCount();
    checker.check();
    ASSERT_TRUE(test::waitUntil([&] { return transport->requestCount() > before && !checker.isChecking(); }));
  }

  // The defaults hold the envelope as Base64 text. It is decoded here so that it can be compared
  // with the envelope that serve returned.
  std::optional<std::string> storedEnvelope() const {
    const auto text = defaults.stringValue(UpdateChecker::kStoredEnvelopeKey);
    return text ? Crypto::base64Decode(*text) : std::nullopt;
  }

  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  ManualScheduler scheduler;
  std::shared_ptr<test::FakeHTTPTransport> transport = std::make_shared<test::FakeHTTPTransport>();
  std::shared_ptr<test::FakeScreenWatcher> wake = std::make_shared<test::FakeScreenWatcher>();
  test::UpdateSigningKey signing;
  std::vector<std::string> installed;
  // Null means that the installation succeeds.
  std::exception_ptr installFailure;
  int quitRequests = 0;
};

TEST(UpdateChecker, EachAnswerMapsToItsErrorAndKeepsTheLastVerifiedDecision) {
  CheckerHarness h;
  const test::UpdateSigningKey other;
  auto checker = h.make();
  const std::string good = h.serve(50, 0);
  h.checkAndWait(*checker);
  ASSERT_EQ(checker->decision().kind, Kind::available);
  ASSERT_EQ(h.storedEnvelope(), good);

  struct Case {
    const char* name;
    test::FakeHTTPTransport::Answer answer;
    std::string error;
  };
  // Status 0 with an error kind gives that error's sentence, and without one "HTTP 0". The last
  // manifest is well formed with build and minimum 99; if it were accepted, build 42 would be
  // below the minimum and the decision would turn to required instead of staying available.
  const Case cases[] = {
      {"no connection", {0, "", Http::Error::Kind::cannotConnect}, "The server can't be reached."},
      {"time-out", {0, "", Http::Error::Kind::timedOut}, "The server took too long to answer."},
      {"server error", {500, "oops", std::nullopt}, "HTTP 500"},
      {"not modified", {304, "", std::nullopt}, "HTTP 304"},
      {"not HTTP", {0, "", std::nullopt}, "HTTP 0"},
      {"unreadable", {200, "<html>", std::nullopt}, UpdateError(UpdateError::Kind::malformed).message()},
      {"signed by another key",
       {200, other.envelope(test::manifestJson("99", 99, 99)), std::nullopt},
       "The update information isn't signed by Vesk."},
  };
  for (const auto& c : cases) {
    h.transport->on(kURL, c.answer);
    // Gives each case a time of its own, so the check of lastCheck below shows that a failed check
    // updates it too.
    h.scheduler.manualClock().advance(1min);
    h.checkAndWait(*checker);
    EXPECT_EQ(checker->checkError(), c.error) << c.name;
    EXPECT_EQ(checker->lastCheck(), h.scheduler.clock().now()) << c.name;
    EXPECT_EQ(checker->decision().kind, Kind::available) << c.name;
    EXPECT_EQ(checker->decision().manifest->build, 50) << c.name;
    EXPECT_EQ(h.storedEnvelope(), good) << c.name;
  }

  // The next verified manifest replaces the stored one, also when it is older, and clears the error.
  const std::string older = h.serve(40, 0);
  h.checkAndWait(*checker);
  EXPECT_EQ(checker->checkError(), std::nullopt);
  // Build 40 is lower than the running 42, so there is nothing to offer, although a newer release
  // was known before.
  EXPECT_EQ(checker->decision().kind, Kind::upToDate);
  EXPECT_EQ(h.storedEnvelope(), older);
}

TEST(UpdateChecker, RestoresTheStoredDecisionBeforeAnyNetworkAccess) {
  CheckerHarness h;
  const std::string envelope = h.serve(50, 43);  // running build 42 is below the minimum
  {
    // The scope destroys the first checker; what the next one knows can only come from the
    // defaults.
    auto first = h.make();
    h.checkAndWait(*first);
    EXPECT_EQ(first->decision().kind, Kind::required);
  }
  // Compared after the new checker is built, to show that the decision was restored without a
  // request.
  const auto requests = h.transport->requestCount();
  auto restored = h.make();
  EXPECT_EQ(restored->decision().kind, Kind::required);
  EXPECT_EQ(restored->state(), Kind::required);
  EXPECT_EQ(restored->decision().manifest->build, 50);
  EXPECT_EQ(h.transport->requestCount(), requests);

  // After the built-in key changed the stored envelope no longer counts, and stays stored.
  const test::UpdateSigningKey newKey;
  auto rekeyed = h.make(newKey.publicKey());
  EXPECT_EQ(rekeyed->decision().kind, Kind::upToDate);
  EXPECT_EQ(h.storedEnvelope(), envelope);
  // The same stored envelope gives a manifest with the key that signed it and none with the new
  // key, so it is verified again on reading.
  EXPECT_EQ(UpdateChecker::cachedManifest(h.defaults, h.signing.publicKey())->build, 50);
  EXPECT_EQ(UpdateChecker::cachedManifest(h.defaults, newKey.publicKey()), std::nullopt);
}

TEST(UpdateChecker, ChecksNeverOverlapAndAnEqualDecisionIsSilent) {
  CheckerHarness h;
  auto checker = h.make();
  h.serve(50, 0);
  int decisions = 0;
  QObject::connect(checker.get(), &UpdateChecker::decisionChanged, [&] { ++decisions; });
  int states = 0;
  QObject::connect(checker.get(), &UpdateChecker::stateChanged, [&] { ++states; });
  // Keeps the answer back, so the check is still running while the loop starts and the wakes
  // arrive.
  h.transport->hold();
  checker->check();
  ASSERT_TRUE(test::waitUntil([&] { return h.transport->waitingCount() == 1; }));
  // Two wakes while the check runs start nothing and leave lastCheck alone.
  checker->start();             // the loop's first pass finds the check running
  h.wake->didWake();
  h.wake->didWake();
  EXPECT_EQ(h.transport->requestCount(), 1u);
  // Still unset because the held check hasn't finished and the skipped ones don't record a time.
  EXPECT_EQ(checker->lastCheck(), std::nullopt);
  h.transport->release();
  ASSERT_TRUE(test::waitUntil([&] { return !checker->isChecking(); }));
  // One change, from up to date to available. The counters stay at 1 after the next check because
  // the same manifest leads to an equal decision.
  EXPECT_EQ(decisions, 1);
  EXPECT_EQ(states, 1);

  h.checkAndWait(*checker);  // the same manifest again
  EXPECT_EQ(decisions, 1);
  EXPECT_EQ(states, 1);
}

TEST(UpdateChecker, ChecksAtStartHourlyOnTheContinuousClockAndAfterEveryWake) {
  CheckerHarness h;
  auto checker = h.make();
  h.serve(50, 0);
  checker->start();
  checker->start();  // one loop, one wake registration
  EXPECT_EQ(h.wake->starts, 1);
  ASSERT_TRUE(test::waitUntil([&] { return h.transport->requestCount() == 1 && !checker->isChecking(); }));
  // The hourly wait is registered only after the check has ended, so the test waits for it before
  // reading its delay or moving the clock.
  ASSERT_TRUE(test::waitUntil([&] { return h.scheduler.pendingCount() == 1; }));
  EXPECT_EQ(h.scheduler.nextDelay(), std::chrono::nanoseconds(1h));
  EXPECT_EQ(h.scheduler.requests().back().tolerance, std::chrono::nanoseconds(60s));

  // Half an hour asleep and half an hour awake add up to the full hour. If the sleep didn't count,
  // 30 minutes would be left and the second request wouldn't come.
  h.scheduler.manualClock().sleepMachine(30min);  // asleep time counts
  h.scheduler.advance(30min);
  ASSERT_TRUE(test::waitUntil([&] { return h.transport->requestCount() == 2 && !checker->isChecking(); }));

  // The clock isn't moved here, so the third request comes from the wake and not from the timer.
  h.wake->didWake();
  ASSERT_TRUE(test::waitUntil([&] { return h.transport->requestCount() == 3 && !checker->isChecking(); }));

  checker->stop();
  // A second stop must do no harm. Afterwards no timer is pending and the wake callback is empty,
  // so neither can start a check.
  checker->stop();
  EXPECT_EQ(h.scheduler.pendingCount(), 0u);
  EXPECT_FALSE(h.wake->didWake);
  checker->start();  // a fresh loop checks at once
  ASSERT_TRUE(test::waitUntil([&] { return h.transport->requestCount() == 4 && !checker->isChecking(); }));
}

TEST(UpdateChecker, RequestsCarryTheInstallCountUnlessItIsOff) {
  CheckerHarness h;
  auto checker = h.make();
  h.serve(50, 0);
  h.checkAndWait(*checker);
  auto request = h.transport->requests().back();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.url, kURL);
  EXPECT_EQ(request.timeout, 15s);
  EXPECT_FALSE(request.followRedirects);
  EXPECT_EQ(request.headers, InstallCount::headers(h.defaults));

  // The same checker is used again, so the setting is read for each request and not once at
  // construction.
  h.defaults.set(InstallCount::kEnabledKey, false);
  h.checkAndWait(*checker);
  EXPECT_TRUE(h.transport->requests().back().headers.empty());
}

TEST(UpdateChecker, InstallsTheDecidedReleaseOnceAndThenAsksToQuit) {
  CheckerHarness h;
  auto checker = h.make();
  checker->installUpdate();  // up to date: nothing to install
  // An install would show at once, and the one below would then count two.
  EXPECT_FALSE(checker->isInstalling());

  h.serve(50, 43);
  h.checkAndWait(*checker);
  ASSERT_EQ(checker->decision().kind, Kind::required);
  // Both calls come before the event loop runs again, so the second one meets an installation in
  // progress. One entry in the installed list and one quit request show that it was ignored.
  checker->installUpdate();
  checker->installUpdate();  // while installing: nothing
  EXPECT_TRUE(checker->isInstalling());
  ASSERT_TRUE(test::waitUntil([&] { return !checker->isInstalling(); }));
  EXPECT_EQ(h.installed, std::vector<std::string>{"50"});
  EXPECT_EQ(h.quitRequests, 1);
  EXPECT_EQ(checker->installError(), std::nullopt);
}

// The installer's, the verifier's and the transport's failures show their own messages; any
// other failure one fixed sentence, with its detail in the log only.
TEST(UpdateChecker, AFailedInstallationShowsItsMessageAndCanBeTriedAgain) {
  ::setenv("VESK_LOG_STDERR", "1", 1);
  CheckerHarness h;
  auto checker = h.make();
  h.serve(50, 0);
  h.checkAndWait(*checker);
  const std::string fixed = "The update couldn't be installed.";
  struct Case {
    std::exception_ptr failure;
    std::string message;
    std::string logged;
  };
  // The first five failures carry a sentence meant for the user, and the HTTP status 404 becomes
  // part of it. The runtime and filesystem errors show the fixed sentence and leave their own text
  // to the log. The thrown int isn't a std::exception and has no text at all, so the log says
  // "unknown".
  const Case cases[] = {
      {std::make_exception_ptr(UpdateError(UpdateError::Kind::checksumMismatch)),
       "The downloaded update is damaged or was tampered with.", "damaged or was tampered with"},
      {std::make_exception_ptr(UpdateInstaller::InstallError(UpdateInstaller::InstallError::Kind::mountFailed)),
       "The update archive couldn't be opened.", "couldn't be opened"},
      {std::make_exception_ptr(UpdateInstaller::InstallError(UpdateInstaller::InstallError::Kind::checkFailed)),
       "The new version didn't pass its check, so the current version was kept.", "the current version was kept"},
      {std::make_exception_ptr(
           UpdateInstaller::InstallError(UpdateInstaller::InstallError::Kind::downloadFailed, 404)),
       "The update couldn't be downloaded: the server answered HTTP 404.", "answered HTTP 404"},
      {std::make_exception_ptr(Http::Error(Http::Error::Kind::timedOut, "slow")), "The server took too long to answer.",
       "took too long"},
      {std::make_exception_ptr(std::runtime_error("disk full")), fixed, "disk full"},
      {std::make_exception_ptr(std::filesystem::filesystem_error(
           "cannot rename", "/opt/lib/.vesk-update", "/opt/lib/vesk", std::make_error_code(std::errc::is_a_directory))),
       fixed, "cannot rename"},
      {std::make_exception_ptr(42), fixed, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    h.installFailure = c.failure;
    testing::internal::CaptureStderr();
    checker->installUpdate();
    EXPECT_EQ(checker->installError(), std::nullopt);  // cleared when an installation starts
    // The result is kept in a variable and asserted after the captured text has been fetched. An
    // assertion here would leave the test with stderr still captured.
    const bool finished = test::waitUntil([&] { return !checker->isInstalling(); });
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_EQ(checker->installError(), c.message);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // The decision survives the failure, which is what lets the next pass of the loop install
    // again on the same checker.
    EXPECT_EQ(checker->decision().kind, Kind::available);
  }
  // None of the eight failed installations may end the running program.
  EXPECT_EQ(h.quitRequests, 0);
}

}  // namespace
}  // namespace vesk
