/*
 * Reads JSON text with ExactJson and checks that numbers keep their spelling through reading,
 * editing and writing. A parsed document holds an ordinary nlohmann value, and the texts of its
 * numbers are asked from the document, so dump and numberText are called on the document with a
 * value passed in. Other cases cover conversion to plain numbers and input that has to be refused.
 */
#include "Platform/ExactJson.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/JsonParse.h"

using namespace vesk;

// What comes back out of a document that was read and not changed: every number as it was read.
TEST(ExactJson, WritesEveryNumberBackAsItWasRead) {
  // The keys stand in alphabetical order and without spaces because nlohmann objects sort their
  // keys, so any other order would come back changed.
  const char* const texts[] = {
      R"({"a":1e5})",
      R"({"big":123456789012345678901234567890})",
      R"({"f":1.5,"i":42,"neg":-7,"one":1.0})",
      R"({"e":1E+2,"small":2.5e-7})",
      R"([0.1,2.50,-0.0,1.000])",
      R"({"deep":{"list":[1e5,{"x":12345678901234567890123}]}})",
      R"({})",
  };
  for (const char* text : texts) {
    const auto document = ExactJson::parse(text);
    ASSERT_TRUE(document) << text;
    EXPECT_EQ(document->dump(document->value), text);
  }
}

TEST(ExactJson, EditsKeepTheUntouchedNumbersAndTheNewExactOnes) {
  auto document = ExactJson::parse(R"({"keep":1e5,"list":[2.50]})");
  ASSERT_TRUE(document);
  document->value["added"] = 7;
  // 1e400 is beyond the range of a double, so it can survive only as text.
  document->value["exact"] = document->number("1e400");
  // A part moved into another document still carries its numbers.
  nlohmann::json other = {{"moved", document->value["list"]}};
  EXPECT_EQ(document->dump(document->value), R"({"added":7,"exact":1e400,"keep":1e5,"list":[2.50]})");
  EXPECT_EQ(document->dump(other), R"({"moved":[2.50]})");
  EXPECT_EQ(document->dump(document->value, 1), "{\n \"added\": 7,\n \"exact\": 1e400,\n \"keep\": 1e5,\n \"list\": [\n  2.50\n ]\n}");
}

TEST(ExactJson, NumberTextAndPlainValues) {
  const auto document = ExactJson::parse(R"({"held":1e5,"plain":42,"text":"1e5","list":[2.50]})");
  ASSERT_TRUE(document);
  const nlohmann::json& value = document->value;
  struct Case {
    const char* key;
    std::optional<std::string> text;
  } const cases[] = {{"held", "1e5"}, {"plain", "42"}, {"text", std::nullopt}, {"list", std::nullopt}};
  // A string reading 1e5 gives no number text, although the number 1e5 gives exactly those
  // characters.
  for (const Case& c : cases) EXPECT_EQ(document->numberText(value[c.key]), c.text) << c.key;

  const nlohmann::json plain = document->plain(value);
  EXPECT_EQ(plain["held"], 100000.0);
  EXPECT_EQ(plain["list"][0], 2.5);
  EXPECT_EQ(plain["text"], "1e5");
}

// A string of the file that looks like a placeholder stays a string.
TEST(ExactJson, TextThatLooksLikeAPlaceholderStaysText) {
  const std::string text = "{\"a\":1e5,\"s\":\"\\u0001exact-1#0\"}";
  const auto document = ExactJson::parse(text);
  ASSERT_TRUE(document);
  // The literal is split after \x01 because the e that follows is a hex digit and would be taken
  // into the escape.
  EXPECT_EQ(document->value["s"], "\x01" "exact-1#0");
  EXPECT_EQ(document->numberText(document->value["s"]), std::nullopt);
  EXPECT_EQ(document->dump(document->value["a"]), "1e5");
}

TEST(ExactJson, RefusesWhatIsNotOneJsonValue) {
  const std::string tooDeep = std::string(JsonParse::kMaxDepth + 1, '[') + std::string(JsonParse::kMaxDepth + 1, ']');
  const std::string deepEnough = std::string(JsonParse::kMaxDepth, '[') + std::string(JsonParse::kMaxDepth, ']');
  const struct {
    std::string text;
    bool parses;
  } cases[] = {
      {"", false}, {"{", false}, {"{} x", false}, {"{\"a\":1e5,}", false}, {"// c\n{}", false},
      {tooDeep, false}, {deepEnough, true}, {"5", true}, {"\"text\"", true},
  };
  // The message is cut to 20 characters to keep the deeply nested texts out of it.
  for (const auto& c : cases) EXPECT_EQ(ExactJson::parse(c.text).has_value(), c.parses) << c.text.substr(0, 20);
}
