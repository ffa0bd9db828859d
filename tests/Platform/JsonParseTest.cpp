/*
 * Checks the parser's limit on nesting and its treatment of numbers. Both ways of calling it see
 * the same texts: parse gives no value for a refused text, where parseOrThrow throws. The last
 * test reaches the limit through JsonFile, which reports such a file as damaged.
 */
#include "Platform/JsonParse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/JsonFile.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

// Two levels of braces give {"k":{"k":1}}, and two of brackets give [[1]].
std::string nested(std::size_t levels, char open, char close, const std::string& inner = "1") {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
  text += inner;
  text.append(levels, close);
  return text;
}

}  // namespace

TEST(JsonParse, RefusesNestingBeyondTheLimitBeforeBuildingIt) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The limit counts levels open at the same time, not brackets in total. The siblings case opens
  // 801 brackets but is at most 401 deep.
  const Case cases[] = {
      {"arrays at the limit", nested(JsonParse::kMaxDepth, '[', ']'), true},
      {"objects at the limit", nested(JsonParse::kMaxDepth, '{', '}'), true},
      {"arrays one deeper", nested(JsonParse::kMaxDepth + 1, '[', ']'), false},
      {"objects one deeper", nested(JsonParse::kMaxDepth + 1, '{', '}'), false},
      {"100,000 arrays", nested(100'000, '[', ']'), false},
      {"100,000 objects", nested(100'000, '{', '}'), false},
      {"100,000 unclosed", std::string(100'000, '['), false},
      {"deep but siblings", "[" + nested(400, '[', ']') + "," + nested(400, '[', ']') + "]", true},
      {"not JSON", "{\"a\": ", false},
      {"trailing text", "{} x", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = JsonParse::parse(c.text);
    EXPECT_EQ(value.has_value(), c.accepted);
    if (value) {
      EXPECT_EQ(value->dump(), nlohmann::json::parse(c.text).dump());
    }
    if (!c.accepted) {
      // nlohmann's own exceptions derive straight from std::exception, so one passed on unchanged
      // would fail this check.
      EXPECT_THROW(JsonParse::parseOrThrow(c.text), std::runtime_error);
    }
  }
}

// A number with a fraction or an exponent that is a whole number within 64 bits becomes that
// integer exactly, decided on its digits; any other stays a double.
TEST(JsonParse, WholeNumbersWithinSixtyFourBitsAreIntegersByTheirText) {
  using Json = nlohmann::json;
  // 12.50e1 is 125 and becomes an integer, while 12.50e-1 is 1.25 and stays a double.
  // 9.2233720368547758e18 shows why the digits decide: the nearest double is 9223372036854775808,
  // which is 8 too many. The numbers one past either 64-bit end stay doubles.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"300.0", Json(std::uint64_t{300})},
      {"1e2", Json(std::uint64_t{100})},
      {"1000e-3", Json(std::uint64_t{1})},
      {"12.50e1", Json(std::uint64_t{125})},
      {"-0.0", Json(std::int64_t{0})},
      {"-4.2e1", Json(std::int64_t{-42})},
      {"-9.223372036854775808e18", Json(INT64_MIN)},
      {"9223372036854775807.0", Json(std::uint64_t{INT64_MAX})},
      {"1.8446744073709551615e19", Json(UINT64_MAX)},
      {"9.2233720368547758e18", Json(std::uint64_t{9'223'372'036'854'775'800})},
      {"1.5", Json(1.5)},
      {"12.50e-1", Json(1.25)},
      {"18446744073709551616", Json(18446744073709551616.0)},
      {"-9223372036854775809", Json(-9223372036854775808.0)},
      {"-9.223372036854775809e18", Json(-9223372036854775808.0)},
      {"1e400000000000000000000", Json()},  // past a double: not JSON that can be read
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const auto value = JsonParse::parse("[" + text + "]");
    // A null stands for a text that must be refused.
    if (expected.is_null()) {
      EXPECT_FALSE(value);
      continue;
    }
    ASSERT_TRUE(value);
    const Json& number = value->at(0);
    // nlohmann treats an integer and a double of equal value as equal, so the types are compared
    // separately.
    EXPECT_EQ(number.type(), expected.type());
    EXPECT_EQ(number.dump(), expected.dump());
  }
}

TEST(JsonFile, DeeplyNestedFileIsDamaged) {
  test::TempHome home;
  auto file = home.root() / "deep.json";
  // The depth is far past the limit, so a reader that went down one call per level would risk
  // running out of stack.
  test::writeText(file, nested(100'000, '{', '}'));
  const auto result = JsonFile::read(file);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.failure().kind, ReadFailure::Kind::damaged);
}
