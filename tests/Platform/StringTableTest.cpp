/*
 * Checks that a lookup gives back its own key before a table is loaded and for a value that is not
 * a string, and that loading an absent file fails.
 */
#include "Platform/StringTable.h"

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

using namespace vesk;

TEST(StringTable, LooksUpByEnglishTextAndFallsBackToIt) {
  test::TempHome home;
  auto file = home.root() / "de.json";
  test::writeText(file, R"({"Memory": "Speicher", "bad": 3})");
  StringTable table;
  EXPECT_EQ(table.lookup("Memory"), "Memory");
  ASSERT_TRUE(table.load(file.string()));
  EXPECT_EQ(table.lookup("Memory"), "Speicher");
  EXPECT_EQ(table.lookup("bad"), "bad");
  EXPECT_FALSE(table.load((home.root() / "missing.json").string()));
}
