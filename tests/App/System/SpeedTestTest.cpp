/*
 * Checks the speed test from its JSON parser and number format up to whole runs over HTTP. Runs
 * talk to a LocalHttpServer whose handler, speedServer, answers downloads and uploads, and quick()
 * points a run at it with small loads. run() blocks and returns an Outcome with a result or, on
 * failure, the error kind. start() hands the Outcome to a callback on the main thread instead,
 * which needs the Qt application.
 */
#include "App/System/SpeedTest.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Platform/Defaults.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using test::LocalHttpServer;

TEST(SpeedTestParser, TakesTheFirstNumericKeyOfEachField) {
  struct Case {
    const char* json;
    std::optional<SpeedTestResult> expected;
  };
  // Expected values stand in the order download, upload, responsiveness, round trip. A numeric
  // responsiveness wins over dl_responsiveness (1000, not 900), but a string is skipped, so "1000"
  // gives way to 900. Without a numeric throughput in at least one direction there is no result,
  // even when other fields are present.
  const Case cases[] = {
      {R"({"dl_throughput": 5e7})", SpeedTestResult{5e7, std::nullopt, std::nullopt, std::nullopt}},
      {R"({"ul_throughput": 100, "dl_responsiveness": 900, "base_rtt": 12})", SpeedTestResult{std::nullopt, 100, 900, 12}},
      {R"({"dl_throughput": 1, "responsiveness": 1000, "dl_responsiveness": 900})", SpeedTestResult{1, std::nullopt, 1000, std::nullopt}},
      {R"({"dl_throughput": 1, "responsiveness": "1000", "dl_responsiveness": 900})", SpeedTestResult{1, std::nullopt, 900, std::nullopt}},
      {R"({"responsiveness": 1000, "base_rtt": 20})", std::nullopt},
      {R"({"dl_throughput": "123"})", std::nullopt},
      {R"([{"dl_throughput": 1}])", std::nullopt},
      {R"({"dl_throughput": 1)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeedTestParser::result(c.json), c.expected) << c.json;
}

TEST(SpeedTestParser, MegabitsWithAtMostOneFractionDigit) {
  // 123'456'789 / 1'000'000 is 123.456789, shown as 123.5, while a whole number gets no ".0". The
  // locale sets the separators: German groups thousands with a point and puts a comma before the
  // fraction.
  EXPECT_EQ(SpeedTestParser::megabits(123'456'789, "en"), "123.5 Mb/s");
  EXPECT_EQ(SpeedTestParser::megabits(100'000'000, "en"), "100 Mb/s");
  EXPECT_EQ(SpeedTestParser::megabits(1'234'500'000, "de_DE"), "1.234,5 Mb/s");
}

// Serves the speed-test protocol: /__down?bytes=N and /__up.
LocalHttpServer::Response speedServer(const LocalHttpServer::Request& request, bool downloadsFail = false) {
  if (request.path() == "/__down") {
    // stoul throws unless the value starts with a number, so a /__down request must carry a
    // numeric bytes.
    const auto bytes = std::stoul(request.query("bytes"));
    // Zero-byte downloads still succeed, so probes that move no data get their answer and only the
    // download load fails.
    if (downloadsFail && bytes > 0) return {500, {}, "no", false};
    return {200, {}, std::string(bytes, 'x'), false};
  }
  if (request.path() == "/__up" && request.method == "POST") return {200, {}, "ok", false};
  return {404, {}, "", false};
}

// Three idle probes, two streams and half-second loads keep a run short, with chunks of 262,144
// bytes that a local connection can finish well within a load.
SpeedMeasurement::Options quick(const LocalHttpServer& server) {
  SpeedMeasurement::Options options;
  options.server = server.url("");
  options.idleProbes = 3;
  options.loadDuration = std::chrono::milliseconds(500);
  options.streams = 2;
  options.downloadChunk = 256 * 1024;
  options.uploadChunk = 256 * 1024;
  return options;
}

TEST(SpeedTest, MeasuresAgainstALocalServer) {
  LocalHttpServer server([](const LocalHttpServer::Request& request) { return speedServer(request); });
  const auto result = SpeedTest::run(quick(server)).result;
  ASSERT_TRUE(result);
  // value_or(0) makes a missing rate fail the check just as a zero rate would.
  EXPECT_GT(result->downloadBitsPerSecond.value_or(0), 0);
  EXPECT_GT(result->uploadBitsPerSecond.value_or(0), 0);
  EXPECT_GT(result->responsivenessRPM.value_or(0), 0);
  ASSERT_TRUE(result->baseRTTMilliseconds);
  EXPECT_GE(*result->baseRTTMilliseconds, 0);
}

TEST(SpeedTest, APhaseThatMovesNothingIsLeftOut) {
  LocalHttpServer server([](const LocalHttpServer::Request& request) { return speedServer(request, true); });
  const auto result = SpeedTest::run(quick(server)).result;
  // The upload alone is enough for a result; the failed download leaves its field empty instead of
  // zero.
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->downloadBitsPerSecond);
  EXPECT_TRUE(result->uploadBitsPerSecond);
}

// A failure gives no result and says what kind it was: the section words it from that.
TEST(SpeedTest, FailuresGiveNoResultAndTheirKind) {
  using Kind = Http::Error::Kind;
  LocalHttpServer missing([](const LocalHttpServer::Request&) { return LocalHttpServer::Response{404, {}, "", false}; });
  // The server does answer, so a 404 is failed and not cannotConnect. Comparing the whole Outcome
  // also rules out a partial result.
  EXPECT_EQ(SpeedTest::run(quick(missing)), (SpeedTest::Outcome{std::nullopt, Kind::failed}));

  auto options = quick(missing);
  options.server = "ftp://127.0.0.1";
  EXPECT_EQ(SpeedTest::run(options), (SpeedTest::Outcome{std::nullopt, Kind::invalidRequest}));

  // Offline: nothing answers where the server should be.
  const test::ClosedPort closed;
  options.server = "http://127.0.0.1:" + std::to_string(closed.port());
  EXPECT_EQ(SpeedTest::run(options), (SpeedTest::Outcome{std::nullopt, Kind::cannotConnect}));

  // Cancelled once the load has begun: the run ends long before its load would.
  std::mutex lock;
  // The _any variant is needed because the wait below takes a stop token.
  std::condition_variable_any loading;
  bool loaded = false;
  LocalHttpServer server([&](const LocalHttpServer::Request& request) {
    // Idle probes ask for zero bytes and do not count; the first upload or non-empty download
    // shows that a load is under way.
    if (request.path() == "/__up" || (request.path() == "/__down" && request.query("bytes") != "0")) {
      std::lock_guard guard(lock);
      loaded = true;
      loading.notify_all();
    }
    return speedServer(request);
  });
  auto long_ = quick(server);
  long_.loadDuration = std::chrono::hours(1);
  std::stop_source stop;
  // If the run ends before any load, the jthread's destructor stops this wait while loaded is
  // still false. The thread can then be joined, and the run's own stop source stays untouched.
  std::jthread canceller([&](std::stop_token ended) {
    std::unique_lock guard(lock);
    if (loading.wait(guard, ended, [&] { return loaded; })) stop.request_stop();
  });
  test::HangGuard guard("the cancelled speed test");
  EXPECT_EQ(SpeedTest::run(long_, stop.get_token()), (SpeedTest::Outcome{std::nullopt, Kind::cancelled}));
  EXPECT_TRUE(stop.stop_requested()) << "it ended before its load began";
}

TEST(SpeedTest, StartDeliversOnTheMainThreadUnlessCancelled) {
  test::qtApp();
  LocalHttpServer server([](const LocalHttpServer::Request& request) { return speedServer(request); });
  std::optional<SpeedTest::Outcome> delivered;
  // The handle is held while the test waits, since giving it up joins the run's thread, as the
  // second half does on purpose.
  auto running = SpeedTest::start([&](SpeedTest::Outcome outcome) { delivered = outcome; }, quick(server));
  ASSERT_TRUE(test::waitUntil([&] { return delivered.has_value(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(delivered->result.has_value());

  bool called = false;
  auto cancelled = SpeedTest::start([&](SpeedTest::Outcome) { called = true; }, quick(server));
  cancelled->cancel();
  cancelled.reset();  // joins its thread: whatever it posted is queued by now
  ASSERT_TRUE(test::processPostedEvents());
  EXPECT_FALSE(called);
}

TEST(SpeedTest, ServerSetting) {
  test::TempHome home;
  Defaults defaults(home.root() / "defaults.json");
  EXPECT_EQ(SpeedTest::server(defaults), SpeedTest::kDefaultServer);
  defaults.set(SpeedTest::kServerKey, "https://speed.example.net/");
  // The trailing slash is dropped, so that a path such as /__down can be appended directly.
  EXPECT_EQ(SpeedTest::server(defaults), "https://speed.example.net");
  defaults.set(SpeedTest::kServerKey, "file:///etc/passwd");
  EXPECT_EQ(SpeedTest::server(defaults), SpeedTest::kDefaultServer);
}

}  // namespace
}  // namespace vesk
