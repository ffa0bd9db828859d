/*
 * Feeds sequences of probe results to a ConnectionEvaluator and checks when its state changes.
 * Each call returns the new state only if it differs from the current one and std::nullopt
 * otherwise, while the state member holds the current one. Streaks carry over from call to call,
 * so the order of the calls is what each test is about. A fresh evaluator counts as online.
 */
#include "Core/System/ConnectionEvaluator.h"
#include "Core/System/ConnectionState.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

const std::optional<LatencyMath::Summary> kGood = LatencyMath::Summary{40, 5};
const std::optional<LatencyMath::Summary> kFailed = std::nullopt;
// The default jitter of 10 lies well under the limit of 80, so a probe given by latency alone is
// slow only through its latency.
std::optional<LatencyMath::Summary> slow(double latency, double jitter = 10) { return LatencyMath::Summary{latency, jitter}; }

// The flag of offline is part of its value: true means the link is up but probes fail, false means
// the link itself is down.
TEST(ConnectionState, EqualityByCaseAndValues) {
  EXPECT_EQ(ConnectionState::online(), ConnectionState::online());
  EXPECT_EQ(ConnectionState::degraded(300, 10), ConnectionState::degraded(300, 10));
  EXPECT_NE(ConnectionState::degraded(300, 10), ConnectionState::degraded(301, 10));
  EXPECT_NE(ConnectionState::offline(true), ConnectionState::offline(false));
  EXPECT_NE(ConnectionState::offline(false), ConnectionState::online());
}

TEST(ConnectionEvaluator, TwoSlowProbesDegradeWithTheSecondProbesValues) {
  ConnectionEvaluator evaluator;
  EXPECT_EQ(evaluator.record(true, slow(300)), std::nullopt);
  EXPECT_EQ(evaluator.record(true, slow(320, 20)), ConnectionState::degraded(320, 20));
  // A further slow probe is no change, so the state keeps 320 and 20 and does not follow the newer
  // 400.
  EXPECT_EQ(evaluator.record(true, slow(400)), std::nullopt);
  EXPECT_EQ(evaluator.state, ConnectionState::degraded(320, 20));
  // Jitter alone makes a probe slow.
  ConnectionEvaluator jittery;
  jittery.record(true, slow(10, 81));
  EXPECT_EQ(jittery.record(true, slow(10, 90)), ConnectionState::degraded(10, 90));
}

// The limits themselves, 250 and 80, are still good. If either counted as slow, the second call
// would report a degraded state.
TEST(ConnectionEvaluator, BoundaryValuesCountAsGood) {
  ConnectionEvaluator evaluator;
  evaluator.record(true, slow(250, 80));
  EXPECT_EQ(evaluator.record(true, slow(250, 80)), std::nullopt);
  EXPECT_EQ(evaluator.state, ConnectionState::online());
}

TEST(ConnectionEvaluator, DegradedNeedsTwoGoodProbesInARow) {
  ConnectionEvaluator evaluator;
  evaluator.record(true, slow(300));
  evaluator.record(true, slow(300));
  EXPECT_EQ(evaluator.record(true, kGood), std::nullopt);
  EXPECT_EQ(evaluator.record(true, slow(300)), std::nullopt);  // breaks the good streak
  EXPECT_EQ(evaluator.record(true, kGood), std::nullopt);
  EXPECT_EQ(evaluator.record(true, kGood), ConnectionState::online());
}

TEST(ConnectionEvaluator, TwoFailedProbesWithLinkGoOfflineAndOneGoodRestores) {
  ConnectionEvaluator evaluator;
  EXPECT_EQ(evaluator.record(true, kFailed), std::nullopt);
  EXPECT_EQ(evaluator.record(true, kFailed), ConnectionState::offline(true));
  // Already offline with the link up, so a third failure reports nothing.
  EXPECT_EQ(evaluator.record(true, kFailed), std::nullopt);
  EXPECT_EQ(evaluator.record(true, kGood), ConnectionState::online());
}

TEST(ConnectionEvaluator, LosingTheLinkCountsAtOnceAndResetsStreaks) {
  ConnectionEvaluator evaluator;
  evaluator.record(true, slow(300));
  EXPECT_EQ(evaluator.record(false, std::nullopt), ConnectionState::offline(false));
  EXPECT_EQ(evaluator.record(false, std::nullopt), std::nullopt);
  // Without this reset, the slow probe from before the outage plus a single one after it would be
  // enough to degrade.
  EXPECT_EQ(evaluator.slowStreak, 0);
  // With the link back, a failed probe alone changes nothing; one good probe restores.
  EXPECT_EQ(evaluator.record(true, kFailed), std::nullopt);
  EXPECT_EQ(evaluator.state, ConnectionState::offline(false));
  EXPECT_EQ(evaluator.record(true, kGood), ConnectionState::online());
}

// A failure between two slow probes neither adds to the slow streak nor clears it, so 300, failed,
// 310 still makes two.
TEST(ConnectionEvaluator, FailedProbeKeepsTheSlowStreak) {
  ConnectionEvaluator evaluator;
  evaluator.record(true, slow(300));
  evaluator.record(true, kFailed);
  EXPECT_EQ(evaluator.record(true, slow(310)), ConnectionState::degraded(310, 10));
}

TEST(ConnectionEvaluator, LinkOnlyMode) {
  ConnectionEvaluator evaluator;
  EXPECT_EQ(evaluator.recordLink(true), std::nullopt);
  EXPECT_EQ(evaluator.recordLink(false), ConnectionState::offline(false));
  EXPECT_EQ(evaluator.recordLink(true), ConnectionState::online());
  evaluator.record(true, slow(300));
  evaluator.record(true, slow(300));
  // Makes sure the next call starts from degraded; from online it would return std::nullopt. With
  // only the link to go by, a link that is up means online, whatever earlier probes said.
  ASSERT_TRUE(evaluator.state.isDegraded());
  EXPECT_EQ(evaluator.recordLink(true), ConnectionState::online());
}

}  // namespace
}  // namespace vesk
