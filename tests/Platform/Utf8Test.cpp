#include "Platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesk;

namespace {
const std::string kFFFD = "\xEF\xBF\xBD";
}

// Each ill-formed sequence becomes one U+FFFD per maximal subpart, the way ICU and the JSON
// library's dump read it, so every reader of outside text agrees on what it shows.
TEST(Utf8, RepairsEachMaximalSubpartOnce) {
  const struct {
    std::string input;
    std::string repaired;
    std::vector<char32_t> codePoints;
  } cases[] = {
      {"", "", {}},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x91\x8D", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x91\x8D", {U'a', 0xE9, 0x20AC, 0x1F44D}},
      {"a\xFF" "b", "a" + kFFFD + "b", {U'a', 0xFFFD, U'b'}},
      {"\xC3\xA9\xE2\x82", "\xC3\xA9" + kFFFD, {0xE9, 0xFFFD}},                   // cut off at the end
      {"\xE2\x82" "x", kFFFD + "x", {0xFFFD, U'x'}},                               // cut off before ASCII
      {"\xF0\x9F\x91", kFFFD, {0xFFFD}},
      {"\xC0\xAF", kFFFD + kFFFD, {0xFFFD, 0xFFFD}},                               // overlong lead
      {"\xE0\x80\xAF", kFFFD + kFFFD + kFFFD, {0xFFFD, 0xFFFD, 0xFFFD}},           // overlong
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD, {0xFFFD, 0xFFFD, 0xFFFD}},           // surrogate
      {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
      {"\x80\x80", kFFFD + kFFFD, {0xFFFD, 0xFFFD}},                               // stray continuations
      {kFFFD, kFFFD, {0xFFFD}},                                                    // a real U+FFFD stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8::repaired(c.input), c.repaired) << c.input;
    EXPECT_EQ(Utf8::isValid(c.input), c.input == c.repaired) << c.input;
    std::vector<char32_t> decoded;
    for (std::size_t i = 0; i < c.input.size();) decoded.push_back(Utf8::decode(c.input, i));
    EXPECT_EQ(decoded, c.codePoints) << c.input;
  }
}
