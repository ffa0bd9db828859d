/*
 * Checks that Uuid reads the hyphenated form in either case, writes it in upper case, and makes
 * random identifiers that survive being written and read back.
 */
#include "Platform/Uuid.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(Uuid, ReadsEitherCaseAndWritesUpperCase) {
  auto lower = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  auto upper = Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower, upper);
  EXPECT_EQ(lower->text(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
}

TEST(Uuid, RefusesEverythingButTheCanonicalForm) {
  // Several of these have the right length of 36, so the hyphen positions and the hex digits must
  // be checked too.
  for (const char* text : {"", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5b-d9cb-469f-a165-70867728950e0",
                           "0f8fad5bd9cb-469f-a165-70867728950e-", "0f8fad5b-d9cb-469f-a165_70867728950e",
                           "0g8fad5b-d9cb-469f-a165-70867728950e", "{f8fad5b-d9cb-469f-a165-70867728950}"}) {
    EXPECT_FALSE(Uuid::parse(text)) << text;
  }
}

TEST(Uuid, RandomIdentifiersAreVersionFourAndReadBack) {
  const Uuid first = Uuid::random();
  const Uuid second = Uuid::random();
  EXPECT_NE(first, second);
  const std::string text = first.text();
  // In the 8-4-4-4-12 layout, index 14 holds the version and index 19 the variant, whose top bits
  // 10 allow just 8, 9, A or B.
  EXPECT_EQ(text[14], '4');
  EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
  EXPECT_EQ(Uuid::parse(text), first);
}
