/*
 * Feeds XML and hand-built binary property lists to the parser and checks the values, equality,
 * copies and refusals that come out. One XML sample serves both the reading test and the round
 * trip through the binary form. Two helpers build the hostile input: nested makes deep XML, and
 * binaryChain makes small files that would grow hugely or loop when copied out.
 */
#include "Platform/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/HangGuard.h"

using namespace vesk;

namespace {

// Holds seven keys that cover each kind of value the tests read. The comment contains a tag that
// must not count as an element, and AAEC is base64 for the bytes 0, 1 and 2.
const std::string kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"><dict>\n"
    "<!-- a comment with <array> inside -->\n"
    "<key>Label</key><string>com.example.agent</string>\n"
    "<key>ProgramArguments</key><array><string>/Applications/Foo.app/Contents/MacOS/foo</string><string>-x</string></array>\n"
    "<key>Count</key><integer>-7</integer>\n"
    "<key>Ratio</key><real>0.5</real>\n"
    "<key>Enabled</key><true/>\n"
    "<key>Blob</key><data>AAEC</data>\n"
    "<key>Empty</key><dict/>\n"
    "</dict></plist>\n";

// A binary list: one array whose every element references the next object twice, so libplist
// would copy 2^levels objects out of a few hundred bytes; `cycle` points the last array back at
// the first instead.
std::string binaryChain(int levels, bool cycle) {
  std::string bytes = "bplist00";
  std::vector<std::size_t> offsets;
  for (int i = 0; i < levels; ++i) {
    offsets.push_back(bytes.size());
    // Objects are numbered in the order written. With 4 levels the arrays are 0 to 3 and the
    // integer is 4, so array 3 points at 4, or back at 0 in a cycle.
    const auto next = static_cast<char>(cycle && i == levels - 1 ? 0 : i + 1);
    // The high half of 0xA2 marks an array and the low half gives its two elements, each a
    // one-byte reference, so an array takes 3 bytes.
    bytes += '\xA2';
    bytes += next;
    bytes += next;
  }
  offsets.push_back(bytes.size());
  bytes += "\x10\x01";  // the integer 1 at the end of the chain
  const std::size_t table = bytes.size();
  // Each offset is written as one byte, so the chain must stay short. With 40 levels the integer
  // sits at 8 + 40 * 3 = 128 and the table at 130, which still fits.
  for (const std::size_t offset : offsets) bytes += static_cast<char>(offset);
  std::string trailer(32, '\0');
  trailer[6] = 1;  // offset size
  trailer[7] = 1;  // reference size
  // The trailer's numbers are big-endian and 8 bytes wide, so a small value goes in the last byte:
  // 15 for the object count, 31 for the table's position. Bytes 16 to 23 stay zero, which makes
  // object 0, the first array, the root.
  trailer[15] = static_cast<char>(offsets.size());
  trailer[31] = static_cast<char>(table);
  return bytes + trailer;
}

std::string nested(int levels) {
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (int i = 0; i < levels; ++i) text += "<array>";
  for (int i = 0; i < levels; ++i) text += "</array>";
  return text + "</plist>";
}

}  // namespace

TEST(PropertyList, ReadsEveryKindOfValue) {
  const auto list = PropertyList::parse(kXml);
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->isDictionary());
  EXPECT_EQ(list->count(), 7u);
  EXPECT_EQ(list->string("Label"), "com.example.agent");
  const auto arguments = list->value("ProgramArguments");
  ASSERT_TRUE(arguments);
  ASSERT_EQ(arguments->elements().size(), 2u);
  EXPECT_EQ(arguments->elements()[0].text(), "/Applications/Foo.app/Contents/MacOS/foo");
  EXPECT_EQ(list->value("Count")->integer(), -7);
  EXPECT_EQ(list->value("Ratio")->real(), 0.5);
  EXPECT_EQ(list->value("Enabled")->boolean(), true);
  // The length is given because the first byte is zero and would end a plain C string at once.
  EXPECT_EQ(list->value("Blob")->data(), std::string("\0\1\2", 3));
  EXPECT_EQ(list->value("Empty")->type(), PropertyList::Type::dictionary);
  EXPECT_EQ(list->value("Empty")->count(), 0u);
  // The wrong kind or an absent key gives nothing.
  EXPECT_FALSE(list->string("Count"));
  EXPECT_FALSE(list->value("Label")->integer());
  EXPECT_FALSE(list->value("Missing"));
}

TEST(PropertyList, BinaryFormRoundTripsAndEqualityIgnoresKeyOrder) {
  const auto list = PropertyList::parse(kXml);
  ASSERT_TRUE(list);
  const std::string binary = list->binary();
  ASSERT_TRUE(binary.starts_with("bplist00"));
  const auto again = PropertyList::parse(binary);
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again == *list);

  auto reordered = PropertyList::dictionary();
  // Inserts the keys in the reverse of their order in the sample, so equality cannot come from
  // comparing them position by position.
  for (const auto& key : {"Empty", "Blob", "Enabled", "Ratio", "Count", "ProgramArguments", "Label"})
    reordered.set(key, *list->value(key));
  EXPECT_TRUE(reordered == *list);
  const PropertyList copy = reordered;
  // Replaces a string with an integer under the same key; equality has to notice, and the copy
  // taken before must not change with it.
  reordered.set("Label", *list->value("Count"));
  EXPECT_FALSE(reordered == *list);
  // A copy keeps the values it had.
  EXPECT_TRUE(copy == *list);
  EXPECT_FALSE(PropertyList::dictionary() == *list);
  EXPECT_TRUE(PropertyList::dictionary() == PropertyList::dictionary());
}

TEST(PropertyList, NumbersOfEitherKindAreEqualByValue) {
  const auto integer = PropertyList::parse("<plist><dict><key>n</key><integer>2</integer></dict></plist>");
  const auto real = PropertyList::parse("<plist><dict><key>n</key><real>2.0</real></dict></plist>");
  const auto other = PropertyList::parse("<plist><dict><key>n</key><real>2.5</real></dict></plist>");
  ASSERT_TRUE(integer && real && other);
  EXPECT_TRUE(*integer == *real);
  EXPECT_FALSE(*integer == *other);
}

// Hostile lists are refused before anything recurses over them or copies them out, and the
// refusal comes at once (the hang guard would end the program otherwise).
TEST(PropertyList, RefusesHostileNestingCyclesAndExpansion) {
  const test::HangGuard guard("parsing hostile property lists");
  // Tests both sides of the limit: the deepest allowed list parses and one level more does not.
  // 30000 levels would strain the stack of a parser that recursed before checking.
  EXPECT_TRUE(PropertyList::parse(nested(PropertyList::kMaximumDepth)));
  EXPECT_FALSE(PropertyList::parse(nested(PropertyList::kMaximumDepth + 1)));
  EXPECT_FALSE(PropertyList::parse(nested(30000)));

  // Four levels expand to 2^4 = 16 integers and are accepted. Forty would expand to 2^40, about a
  // million million, from a file of only 203 bytes, and the cycle would never end.
  EXPECT_TRUE(PropertyList::parse(binaryChain(4, false)));
  EXPECT_FALSE(PropertyList::parse(binaryChain(4, true)));
  EXPECT_FALSE(PropertyList::parse(binaryChain(40, false)));

  // Truncated or empty input gives no value through parse, while parseOrThrow reports the failure
  // as an exception.
  EXPECT_FALSE(PropertyList::parse("bplist00"));
  EXPECT_FALSE(PropertyList::parse(""));
  EXPECT_FALSE(PropertyList::parse("<plist><dict><key>a</key>"));
  EXPECT_THROW(PropertyList::parseOrThrow("not a list"), PropertyList::Error);
}
