/*
 * Tests latency sampling and the cached public address without a network or real waiting. Each
 * test scripts answers in Fakes, hands its callbacks to a NetworkProbe and then checks results,
 * call counts and elapsed time. Connects and sleeps advance one shared ManualClock, so time passes
 * only where a callback or the test moves it.
 */
#include "App/System/NetworkProbe.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <deque>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// Scripted connects and fetches on a manual clock: a failed connect takes the full 2 s.
struct Fakes {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::deque<std::optional<double>> connects;
  std::deque<std::optional<std::string>> bodies;
  std::vector<std::string> hostsAsked;
  int fetches = 0;

  // The callbacks capture this, so the Fakes object must stay in place and outlive the probe built
  // from them; the tests declare it before the probe.
  NetworkProbe::Dependencies dependencies() {
    NetworkProbe::Dependencies d;
    d.clock = clock;
    d.connect = [this](const std::string& host, int port, std::chrono::milliseconds timeout, std::stop_token) {
      hostsAsked.push_back(host + ":" + std::to_string(port));
      // An exhausted script answers as a failed connect, so a test that queues nothing sees every
      // connect time out.
      auto result = connects.empty() ? std::nullopt : connects.front();
      if (!connects.empty()) connects.pop_front();
      clock->advance(result ? std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double, std::milli>(*result)) : timeout);
      return result;
    };
    d.fetch = [this](const std::string&, std::chrono::milliseconds, std::stop_token) {
      ++fetches;
      auto body = bodies.empty() ? std::nullopt : bodies.front();
      if (!bodies.empty()) bodies.pop_front();
      return body;
    };
    d.sleep = [this](std::chrono::nanoseconds duration, std::stop_token) { clock->advance(duration); };
    d.latencyHost = [] { return std::string("192.0.2.1"); };
    d.publicIPURL = [] { return std::string("https://echo.invalid/"); };
    return d;
  }
};

TEST(NetworkProbe, ZeroSamplesMeasureNothing) {
  Fakes fakes;
  NetworkProbe probe(fakes.dependencies());
  EXPECT_EQ(probe.latency(0), std::nullopt);
  EXPECT_TRUE(fakes.hostsAsked.empty());
}

TEST(NetworkProbe, UnansweredConnectsTakeTheirTimeoutAndGiveNothing) {
  Fakes fakes;
  NetworkProbe probe(fakes.dependencies());
  const auto before = fakes.clock->continuous();
  EXPECT_EQ(probe.latency(4), std::nullopt);
  // Four timeouts of 2 s make 8000 ms; the other 600 ms are sleeps, which fits three gaps of 200
  // ms between four connects.
  EXPECT_EQ(fakes.clock->continuous() - before, 8600ms);
  EXPECT_EQ(fakes.hostsAsked, std::vector<std::string>(4, "192.0.2.1:443"));
}

TEST(NetworkProbe, SummaryOverTheConnectsThatSucceeded) {
  Fakes fakes;
  fakes.connects = {10.0, std::nullopt, 40.0, std::nullopt};
  NetworkProbe probe(fakes.dependencies());
  const auto summary = probe.latency(4);
  ASSERT_TRUE(summary);
  // The two failures count neither as zero nor as 2 s: 10 and 40 average 25 and differ by 30.
  EXPECT_DOUBLE_EQ(summary->latency, 25);
  EXPECT_DOUBLE_EQ(summary->jitter, 30);
}

TEST(NetworkProbe, PublicAddressIsCachedForTenMinutesAndFallsBack) {
  Fakes fakes;
  fakes.bodies = {std::string("203.0.113.7\n"), std::nullopt};
  NetworkProbe probe(fakes.dependencies());
  EXPECT_EQ(probe.publicIPAddress(), "203.0.113.7");
  fakes.clock->advance(599s);
  EXPECT_EQ(probe.publicIPAddress(), "203.0.113.7");
  EXPECT_EQ(fakes.fetches, 1);
  // Brings the age to exactly 600 s, where the cached address no longer counts as fresh.
  fakes.clock->advance(1s);
  EXPECT_EQ(probe.publicIPAddress(), "203.0.113.7");  // the request failed: the old address
  EXPECT_EQ(fakes.fetches, 2);
}

TEST(NetworkProbe, ImplausibleBodiesLeaveTheCacheAlone) {
  Fakes fakes;
  fakes.bodies = {std::string("<html>hi</html>"), std::string("2001:db8::1"), std::string("not an ip")};
  NetworkProbe probe(fakes.dependencies());
  EXPECT_EQ(probe.publicIPAddress(), std::nullopt);
  // No time has passed since the rejected body, yet this call fetches again: a rejection is not
  // cached.
  EXPECT_EQ(probe.publicIPAddress(), "2001:db8::1");
  fakes.clock->advance(601s);
  EXPECT_EQ(probe.publicIPAddress(), "2001:db8::1");
  EXPECT_EQ(fakes.fetches, 3);
  // The failed answer did not refresh the cached address's age: the next call asks again.
  EXPECT_EQ(probe.publicIPAddress(), "2001:db8::1");
  EXPECT_EQ(fakes.fetches, 4);
}

}  // namespace
}  // namespace vesk
