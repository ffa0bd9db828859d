/*
 * Checks the arithmetic that splits a session list into pages and the stored choice of page. The
 * page size follows from the available height, the page start from an offset and that size, and
 * the offset counts for a limited time after it was chosen. Offset and time are kept per provider
 * under two keys in a shared defaults file, which other programs also write.
 */
#include "Core/Sessions/SessionPaging.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/Defaults.h"
#include "Platform/Paths.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {
Dates::Date at(double seconds) { return Dates::fromSecondsSince1970(seconds); }
}  // namespace

// The offset is held within the list and then rounded down to a multiple of the page size. For 12
// rows in pages of 5, offset 40 becomes 11 and the page starts at 10. A page size or count of 0
// gives 0.
TEST(SessionPaging, PageStartHoldsTheChosenRow) {
  const struct {
    long long offset;
    int pageSize, count, start;
  } cases[] = {
      {7, 5, 12, 5}, {40, 5, 12, 10}, {-3, 5, 12, 0}, {3, 0, 12, 0}, {3, 5, 0, 0}, {5, 5, 12, 5}, {11, 7, 12, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SessionPaging::pageStart(c.offset, c.pageSize, c.count), c.start)
        << c.offset << " " << c.pageSize << " " << c.count;
}

TEST(SessionPaging, PageSizeGivesOneRowToTheControlsOnlyWhenTheListDoesNotFit) {
  const double row = 16, spacing = 6;
  // Rows have spacing between them but not after the last: 4 rows take 4 * 16 + 3 * 6 = 82, and 5
  // take 104. At height 82 a list of 5 does not fit, so one of the 4 rows goes to the controls and
  // 3 remain.
  auto heightFor = [&](int rows) { return rows * row + (rows - 1) * spacing; };
  const struct {
    double height;
    int count, size;
  } cases[] = {
      {heightFor(5), 5, 5},       // exactly fits: no controls
      {heightFor(4), 5, 3},       // one short: the controls take a row
      {heightFor(40), 100, 30},   // never more than 30 rows on a page
      {heightFor(1), 4, 1},       // at least one row
      {-50, 3, 1},                // no room at all still shows a row
      {heightFor(8), 12, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SessionPaging::pageSize(c.height, row, spacing, c.count), c.size) << c.height << " " << c.count;
}

TEST(SessionPaging, ChoiceIsInForceForFiveMinutesAndNeverNegative) {
  const SessionPaging::State choice{8, at(1000)};
  EXPECT_EQ(SessionPaging::offsetInForce(choice, at(1100)), 8);
  EXPECT_EQ(SessionPaging::offsetInForce(choice, at(1299.9)), 8);
  // The limit itself is excluded: 300 seconds after the choice the offset is already back to 0.
  EXPECT_EQ(SessionPaging::offsetInForce(choice, at(1300)), 0);
  EXPECT_EQ(SessionPaging::offsetInForce(std::nullopt, at(1100)), 0);
  EXPECT_EQ(SessionPaging::offsetInForce(SessionPaging::State{-4, at(1000)}, at(1100)), 0);
}

TEST(SessionPaging, StoredChoiceRoundTripsThroughTheSharedSuite) {
  test::TempHome home;
  Defaults suite(Paths::sharedDefaultsFile());
  SessionPaging::setOffset(&suite, 10, Provider::claude, at(1'800'000'123.5));
  // A negative offset is stored as 0, but its date is kept, so it still reads back as a choice.
  SessionPaging::setOffset(&suite, -2, Provider::codex, at(1'800'000'200));

  // Another program's copy of the suite rewrites the file with a key of its own.
  Defaults other(Paths::sharedDefaultsFile());
  other.set("tracksSessions", true);

  // A new object has to get its values from the file, so this shows that the other writer's save
  // kept both choices.
  Defaults reader(Paths::sharedDefaultsFile());
  EXPECT_EQ(SessionPaging::state(&reader, Provider::claude), (SessionPaging::State{10, at(1'800'000'123.5)}));
  EXPECT_EQ(SessionPaging::state(&reader, Provider::codex), (SessionPaging::State{0, at(1'800'000'200)}));
  EXPECT_EQ(reader.integerValue("sessionsPageOffset.claude"), 10);
  EXPECT_TRUE(reader.dateValue("sessionsPagedAt.claude"));
}

TEST(SessionPaging, ChoiceWithoutAUsableDateIsNoChoice) {
  test::TempHome home;
  Defaults suite(Paths::sharedDefaultsFile());
  suite.set("sessionsPageOffset.claude", 5);
  EXPECT_FALSE(SessionPaging::state(&suite, Provider::claude));  // date missing
  for (const nlohmann::json& damaged : {nlohmann::json(1'800'000'000.0), nlohmann::json("2027-01-15T08:00:00Z"),
                                        nlohmann::json::object({{"$date", "soon"}}), nlohmann::json::array()}) {
    suite.set("sessionsPagedAt.claude", damaged);
    EXPECT_FALSE(SessionPaging::state(&suite, Provider::claude)) << damaged.dump();
  }
  suite.setDate("sessionsPagedAt.claude", at(1'800'000'000));
  suite.remove("sessionsPageOffset.claude");
  // The date decides whether there is a choice: with a valid date and no offset, the state exists
  // and its offset is 0.
  EXPECT_EQ(SessionPaging::state(&suite, Provider::claude), (SessionPaging::State{0, at(1'800'000'000)}));
  EXPECT_FALSE(SessionPaging::state(nullptr, Provider::claude));
  SessionPaging::setOffset(nullptr, 3, Provider::claude, at(1));  // no suite: nothing happens
}
