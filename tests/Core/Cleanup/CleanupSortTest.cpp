/*
 * Checks the ordering of cleanup lists: by an optional typed key, then by name under the rules of
 * a locale, then by id, with ties left in input order. The main table sorts each list in both
 * directions and compares the resulting ids. Separate tests cover stability, name comparison by
 * locale, comparison of keys and the titles of the directions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Core/Cleanup/CleanupSort.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

using Direction = CleanupSortDirection;
using Key = CleanupSortKey;

// The three things the order depends on. A value of nullopt stands for a row that could not be
// measured.
struct Item {
  std::optional<Key> value;
  std::string name;
  std::string id;
};

// Sorts through accessors, as CleanupSort knows nothing of Item, and reduces the result to ids so
// that a table row can state the order as plain strings.
std::vector<std::string> ids(const std::vector<Item>& items, Direction direction, const char* locale = "en") {
  std::vector<std::string> result;
  for (const Item& item : CleanupSort::ordered(
           items, direction, [](const Item& i) { return i.value; }, [](const Item& i) { return i.name; },
           [](const Item& i) { return i.id; }, locale))
    result.push_back(item.id);
  return result;
}

constexpr std::uint64_t GB = 1000000000;

// The rule's cases: values first in the direction, missing values last in both, names in the
// direction, ids ascending in both.
TEST(CleanupSort, OrderTable) {
  // Descending is not simply ascending reversed, so both orders are written out. In the row with
  // unmeasured items, descending gives 10 GB, 2 GB, then B before A: the names turn round, but
  // rows without a value stay last. Names differing only in case are equal and fall to the id,
  // where "B" (0x42) comes before "a" (0x61) both ways. The size of 1 << 63 would be negative if
  // read as signed and would then sort below 5.
  const struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<std::string> ascending;
    std::vector<std::string> descending;
  } cases[] = {
      {"empty", {}, {}, {}},
      {"one item", {{Key::size(1), "A", "a"}}, {"a"}, {"a"}},
      {"measured rows, then the unmeasured by name in the direction",
       {{Key::size(10 * GB), "Ten", "10"},
        {std::nullopt, "A", "unavailable"},
        {Key::size(2 * GB), "Two", "2"},
        {std::nullopt, "B", "missing"}},
       {"2", "10", "unavailable", "missing"},
       {"10", "2", "missing", "unavailable"}},
      {"sizes compare unsigned",
       {{Key::size(std::uint64_t{1} << 63), "Huge", "huge"}, {Key::size(5), "Small", "small"}},
       {"small", "huge"},
       {"huge", "small"}},
      {"equal sizes by name",
       {{Key::size(7), "Alpha", "alpha"}, {Key::size(7), "Zeta", "zeta"}},
       {"alpha", "zeta"},
       {"zeta", "alpha"}},
      {"digit runs as numbers",
       {{std::nullopt, "log10", "ten"}, {std::nullopt, "log9", "nine"}},
       {"nine", "ten"},
       {"ten", "nine"}},
      {"letter case ignored: the smaller id first in both directions",
       {{std::nullopt, "Readme", "b"}, {std::nullopt, "README", "B"}, {std::nullopt, "readme", "a"}},
       {"B", "a", "b"},
       {"B", "a", "b"}},
      {"accents kept: e before é before f",
       {{std::nullopt, "f", "3"}, {std::nullopt, "\u00e9", "2"}, {std::nullopt, "e", "1"}},
       {"1", "2", "3"},
       {"3", "2", "1"}},
      {"accented capital against plain lower case",
       {{std::nullopt, "\u00c9", "2"}, {std::nullopt, "e", "1"}},
       {"1", "2"},
       {"2", "1"}},
      {"changes compare signed",
       {{Key::change(-5), "a", "minus"}, {Key::change(3), "b", "plus"}},
       {"minus", "plus"},
       {"plus", "minus"}},
      {"dates in time order",
       {{Key::date(Dates::fromSecondsSince1970(200)), "a", "later"},
        {Key::date(Dates::fromSecondsSince1970(100)), "b", "earlier"}},
       {"earlier", "later"},
       {"later", "earlier"}},
      // "e" + U+0301 and U+00E9 are one name in NFC; the composed id "\u00e9" sorts after "f",
      // as it would if the decomposed one had been compared by its first code point.
      {"ids compared in NFC code-point order",
       {{std::nullopt, "same", "e\u0301"}, {std::nullopt, "same", "f"}, {std::nullopt, "same", "E"}},
       {"E", "f", "e\u0301"},
       {"E", "f", "e\u0301"}},
      {"ids with supplementary characters by code point, not UTF-16 unit",
       {{std::nullopt, "same", "\U0001F600"}, {std::nullopt, "same", "\uFF21"}},
       {"\uFF21", "\U0001F600"},
       {"\uFF21", "\U0001F600"}},
      {"equal in everything keeps the input order",
       {{Key::size(1), "x", "same"}, {Key::size(1), "X", "same"}, {Key::size(1), "x", "same"}},
       {"same", "same", "same"},
       {"same", "same", "same"}},
  };
  // Both directions start from the same input, so neither result can lean on the other's order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(c.items, Direction::ascending), c.ascending);
    EXPECT_EQ(ids(c.items, Direction::descending), c.descending);
  }
}

TEST(CleanupSort, EqualItemsKeepTheirInputOrderAndTheInputStaysAsItWas) {
  struct Tagged {
    std::optional<Key> value;
    std::string name, id;
    // Not given to the sort, so it can tell apart items that are equal by value, name and id.
    int tag;
  };
  const std::vector<Tagged> items{{Key::size(1), "x", "same", 1},
                                  {Key::size(9), "y", "other", 2},
                                  {Key::size(1), "X", "same", 3},
                                  {Key::size(1), "x", "same", 4}};
  for (const Direction direction : kCleanupSortDirections) {
    const auto ordered = CleanupSort::ordered(
        items, direction, [](const Tagged& i) { return i.value; }, [](const Tagged& i) { return i.name; },
        [](const Tagged& i) { return i.id; }, "en");
    std::vector<int> tags;
    for (const Tagged& item : ordered) tags.push_back(item.tag);
    // Tags 1, 3 and 4 tie in full, since "x" and "X" are the same name to the sort. They keep that
    // order in both directions; reversing the ascending result would give 2, 4, 3, 1 instead.
    EXPECT_EQ(tags,
              direction == Direction::ascending ? std::vector<int>({1, 3, 4, 2}) : std::vector<int>({2, 1, 3, 4}));
  }
  // The sort returns a new list. Had it worked in place, tag 2 would have left this position.
  EXPECT_EQ(items[1].tag, 2);
}

TEST(CleanupSort, NameComparisonFollowsTheLocale) {
  // Swedish sorts "ä" after "z"; English beside "a".
  EXPECT_LT(CleanupSort::compareNames("\u00e4", "z", "en"), 0);
  // Only the locale differs from the line above, so the changed sign shows that it reaches the
  // comparison.
  EXPECT_GT(CleanupSort::compareNames("\u00e4", "z", "sv"), 0);
  EXPECT_EQ(CleanupSort::compareNames("Photos 2", "photos 2", "de_DE"), 0);
  // Digit runs compare as numbers, so 2 comes before 10 although the character "2" is greater than
  // "1".
  EXPECT_LT(CleanupSort::compareNames("Photos 2", "photos 10", "de_DE"), 0);
}

TEST(CleanupSort, KeysOfOneKindCompareByPayloadAndKindsByTheirOrder) {
  // The kind decides before the payload: the largest size is still below the smallest change, and
  // the largest change below a date. This gives lists of mixed kinds a definite order too.
  EXPECT_LT(Key::size(UINT64_MAX), Key::change(INT64_MIN));
  EXPECT_LT(Key::change(INT64_MAX), Key::date(Dates::Date{}));
  EXPECT_EQ(Key::size(3), Key::size(3));
  EXPECT_NE(Key::size(3), Key::change(3));
  // Neither a default date nor one before 1970 counts as a real date, while one millisecond after
  // the epoch does.
  EXPECT_FALSE(Key::validDate(Dates::Date{}));
  EXPECT_FALSE(Key::validDate(Dates::fromSecondsSince1970(-1)));
  EXPECT_TRUE(Key::validDate(Dates::fromSecondsSince1970(0.001)));
}

TEST(CleanupSort, DirectionNamesAndTitles) {
  EXPECT_EQ(rawValue(kCleanupSortDirections[0]), "ascending");
  EXPECT_EQ(rawValue(kCleanupSortDirections[1]), "descending");
  // With no entry in the string table the English title is returned as it is. The entry set next
  // is then found under its English text.
  EXPECT_EQ(title(CleanupSortDirection::ascending), "Ascending");
  StringTable::shared().set("Descending", "Absteigend");
  EXPECT_EQ(title(CleanupSortDirection::descending), "Absteigend");
  // The table is shared by the whole process, so the German entry must not stay behind for later
  // tests.
  StringTable::shared().clear();
}

}  // namespace
}  // namespace vesk
