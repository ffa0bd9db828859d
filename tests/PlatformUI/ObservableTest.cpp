/*
 * Covers a value holder that calls back when its value really changes and can pass assignments to
 * a persistence step. The tests count callbacks to tell real changes from equal assignments. Those
 * with persistence use a defaults file under a temporary home, one of them at a path that cannot
 * be written.
 */
#include "PlatformUI/Observable.h"

#include <gtest/gtest.h>

#include "Platform/Defaults.h"
#include "tests/support/TempHome.h"

using namespace vesk;

TEST(Observable, PublishesOnlyRealChanges) {
  int changes = 0;
  Observable<std::string> name{"a", [&] { ++changes; }};
  EXPECT_FALSE(name.set("a"));
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(name.set("b"));
  // Assigning an equal value through the operator is as quiet as set(), so the count stays at 1.
  name = "b";
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(name.get(), "b");
  name = "c";
  EXPECT_EQ(changes, 2);
}

TEST(Observable, OptionalAndFloatingValuesCompareByValue) {
  int changes = 0;
  Observable<std::optional<double>> reading{std::nullopt, [&] { ++changes; }};
  reading = std::nullopt;
  reading = 0.5;
  reading = 0.5;
  reading = std::nullopt;
  // Only nullopt to 0.5 and 0.5 back to nullopt count; the two repeats do not.
  EXPECT_EQ(changes, 2);
}

TEST(Observable, PersistenceStepWritesEveryAssignmentButPublishesOnlyChanges) {
  test::TempHome home;
  Defaults defaults(home.root() / "defaults.json");
  int changes = 0;
  Observable<int> interval{5, [&] { ++changes; }, persistedTo<int>(defaults, "interval")};
  EXPECT_FALSE(defaults.integerValue("interval"));  // construction does not write

  interval = 5;  // equal: stored silently, yet written
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(defaults.integerValue("interval"), 5);

  // With the key gone, an equal assignment has to bring it back, which shows that the write does
  // not depend on a change.
  defaults.remove("interval");
  interval = 5;
  EXPECT_EQ(defaults.integerValue("interval"), 5);

  interval = 9;
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(defaults.integerValue("interval"), 9);
}

TEST(Observable, FailedPersistenceKeepsTheValue) {
  test::TempHome home;
  auto blocker = home.root() / "file";
  test::writeText(blocker, "x");
  Defaults defaults(blocker / "defaults.json");  // its folder is a file: every write fails
  int changes = 0;
  Observable<bool> flag{false, [&] { ++changes; }, persistedTo<bool>(defaults, "flag")};
  // The write error must not reach the assigning code; the new value and its callback still go
  // through.
  EXPECT_NO_THROW(flag = true);
  EXPECT_TRUE(flag.get());
  EXPECT_EQ(changes, 1);
}
