/*
 * Holds UnicodeText's character segmentation against ICU, which serves as the reference. icuClass
 * folds several ICU properties into one BreakClass, so that the break table can be compared over
 * the whole code space, and icuCount walks ICU's own iterator to check the counts of sample
 * strings. The last test compares prefix, joining and trimming with fixed results. Since the
 * expected classes come from the linked ICU, a library with other Unicode data can fail the table
 * test without any change to the table.
 */
#include "Core/Sessions/UnicodeText.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>

using namespace vesk;
using C = UnicodeText::BreakClass;

namespace {

// The order of the checks matters, because ICU's properties overlap while a BreakClass is a single
// value. A virama also has the grapheme break value Extend, so the switch would return extend for
// it if the conjunct checks did not come first.
C icuClass(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) return C::extendedPictographic;
  UErrorCode error = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &error);
  // Consonants and viramas of other scripts fall through to the switch.
  const bool indic = script == USCRIPT_GUJARATI || script == USCRIPT_TELUGU || script == USCRIPT_MALAYALAM ||
                     script == USCRIPT_ORIYA || script == USCRIPT_BENGALI || script == USCRIPT_DEVANAGARI;
  const int category = u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY);
  if (indic && category == U_INSC_CONSONANT) return C::linkingConsonant;
  if (indic && category == U_INSC_VIRAMA) return C::conjunctLinker;
  switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_CR: return C::cr;
    case U_GCB_LF: return C::lf;
    case U_GCB_CONTROL: return C::control;
    // ICU has one Extend value where BreakClass has two, so the canonical combining class decides:
    // zero gives extend, anything else extendWithCombiningClass.
    case U_GCB_EXTEND: return u_getCombiningClass(c) != 0 ? C::extendWithCombiningClass : C::extend;
    case U_GCB_ZWJ: return C::zwj;
    case U_GCB_REGIONAL_INDICATOR: return C::regionalIndicator;
    case U_GCB_PREPEND: return C::prepend;
    case U_GCB_SPACING_MARK: return C::spacingMark;
    case U_GCB_L: return C::l;
    case U_GCB_V: return C::v;
    case U_GCB_T: return C::t;
    case U_GCB_LV: return C::lv;
    case U_GCB_LVT: return C::lvt;
    default: return C::other;
  }
}

// Each next() moves to the following boundary, and the starting position 0 is not counted. "abc"
// has boundaries at 1, 2 and 3 and gives 3; an empty string gives DONE at once and so 0. The
// iterator refers to text rather than owning it, so text has to stay alive and unchanged during
// the loop.
std::size_t icuCount(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  it->setText(text);
  std::size_t count = 0;
  for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
  return count;
}

}  // namespace

TEST(UnicodeText, BreakTableMatchesIcuForEveryCodePoint) {
  // The range includes the surrogates, so breakClass must answer for them too. ASSERT ends the
  // test at the first mismatch instead of printing one failure per code point.
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(UnicodeText::breakClass(static_cast<char32_t>(c)), icuClass(c)) << std::hex << c;
  }
}

TEST(UnicodeText, GraphemeCountsMatchIcu) {
  // The expected counts come from ICU, so a new sample needs no number. Some literals are split,
  // as in "\x80" "a", because a hex escape swallows every hex digit that follows it.
  const std::string samples[] = {
      "", "abc", "e\xCC\x81", "\r\n", "\n\r", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
      "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "\xEA\xB0\x80\xE1\x86\xA8",
      "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7",
      "\xE0\xA4\x95\xE0\xA4\xBC\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA5\x8D\xE0\xA4\xB0", "\xE0\xA4\x95\xE0\xA4\xBE\xE0\xA5\x8D\xE0\xA4\xB7", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", "a\xE2\x80\x8D\xF0\x9F\x91\x8D",
      "\xF0\x9F\x91\x8D\xE2\x80\x8D\xE2\x80\x8D\xF0\x9F\x91\x8D", "\xD8\x80" "a", "x\xE2\x80\x8B",
      // Ill-formed UTF-8: a cut-off sequence is one character, as ICU reads it, not one per byte.
      "a\xE2\x82" "b", "\xF0\x9F\x91" "c\xC0\xAF",
  };
  for (const auto& s : samples) EXPECT_EQ(UnicodeText::graphemeCount(s), icuCount(s)) << s;
}

TEST(UnicodeText, PrefixJoinAndTrim) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";
  // The limit counts characters, not bytes: the joined sequence is the first and "a" the second.
  EXPECT_EQ(UnicodeText::graphemePrefix(family + "ab", 2), family + "a");
  // "\r\n" turns into one space, not two.
  EXPECT_EQ(UnicodeText::joinLines("a\nb\r\nc\xE2\x80\xA8" "d\xC2\x85" "e\vf"), "a b c d e f");
  EXPECT_EQ(UnicodeText::trimHorizontalSpace("\t \xE3\x80\x80x y\xC2\xA0 "), "x y");
  // Trimming stops at a line break, so only the blanks around "\n" go.
  EXPECT_EQ(UnicodeText::trimHorizontalSpace(" \n "), "\n");
}
