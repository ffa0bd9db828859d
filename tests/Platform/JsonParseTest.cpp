#include "Platform/JsonParse.h"

#include <gtest/gtest.h>

#include "Platform/JsonFile.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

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
      EXPECT_THROW(JsonParse::parseOrThrow(c.text), std::runtime_error);
    }
  }
}

TEST(JsonFile, DeeplyNestedFileIsDamaged) {
  test::TempHome home;
  auto file = home.root() / "deep.json";
  test::writeText(file, nested(100'000, '{', '}'));
  const auto result = JsonFile::read(file);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.failure().kind, ReadFailure::Kind::damaged);
}
