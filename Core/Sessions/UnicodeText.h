#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Small Unicode helpers that vesk-hook can use without ICU: it must start as fast as a trivial
// C program, and loading ICU alone costs more than the whole run. Ill-formed UTF-8 counts as
// U+FFFD per maximal subpart (Utf8::decode).
namespace vesk::UnicodeText {

// Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separator.
bool isNewline(char32_t c);
// Tab and the space separators (general category Zs).
bool isHorizontalSpace(char32_t c);
// The ASCII space and the tab only (a no-break space is not one).
bool isSpaceOrTab(char32_t c);

// Number of user-perceived characters (extended grapheme clusters as ICU 72 counts them).
std::size_t graphemeCount(std::string_view utf8);
// The leading `count` user-perceived characters.
std::string_view graphemePrefix(std::string_view utf8, std::size_t count);

// Replaces every newline (a CR LF pair counts as one) with one space.
std::string joinLines(std::string_view utf8);
// Drops horizontal space from both ends.
std::string_view trimHorizontalSpace(std::string_view utf8);
// Drops the code points for which `drop` holds from both ends.
std::string_view trim(std::string_view utf8, bool (*drop)(char32_t));
// Horizontal space or a newline.
bool isWhitespaceOrNewline(char32_t c);

// Grapheme break class of a code point, as the segmentation rules use it.
enum class BreakClass : unsigned char {
  other, cr, lf, control, extend, zwj, regionalIndicator, prepend, spacingMark,
  l, v, t, lv, lvt, extendedPictographic,
  // Extend is split for the Indic conjunct rule: a virama links two consonants across marks.
  linkingConsonant, conjunctLinker, extendWithCombiningClass,
};
BreakClass breakClass(char32_t c);

}  // namespace vesk::UnicodeText
