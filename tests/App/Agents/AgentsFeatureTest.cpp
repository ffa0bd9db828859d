#include "App/Agents/AgentsFeature.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Core/Sessions/SessionRecordsShare.h"
#include "tests/support/TestEnvironment.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

using KeptRecords = std::weak_ptr<const std::vector<SessionStore::Record>>;

// A read of the session records answers later askers for a minute of the environment's clock,
// then its records are let go; a newer read is kept its own full minute, whatever the older
// read's minute says.
TEST(AgentsFeature, EachReadOfTheSessionRecordsIsKeptForAMinuteOnTheEnvironmentsClock) {
  test::TestEnvironment test;
  AgentsFeature agents(test.environment, [] {});
  SessionRecordsShare& share = agents.sessionRecords();

  const KeptRecords first = share.records();
  ASSERT_TRUE(test::processPostedEvents());  // the reading thread's word reaches the main thread
  test.scheduler.advance(59s);
  EXPECT_FALSE(first.expired()) << "let go before the minute";
  EXPECT_EQ(share.records(), first.lock()) << "a later asker read again";
  EXPECT_EQ(share.readCount(), 1u);
  test.scheduler.advance(1s);
  EXPECT_TRUE(first.expired()) << "kept after the minute";

  const KeptRecords second = share.records();
  ASSERT_TRUE(test::processPostedEvents());
  EXPECT_EQ(share.readCount(), 2u);
  test.scheduler.advance(30s);
  share.storeChanged();
  const KeptRecords third = share.records();
  ASSERT_TRUE(test::processPostedEvents());
  EXPECT_TRUE(second.expired()) << "a change lets the older read go";
  test.scheduler.advance(59s);
  EXPECT_FALSE(third.expired()) << "the older read's minute let the newer one go";
  test.scheduler.advance(1s);
  EXPECT_TRUE(third.expired());
}

}  // namespace
