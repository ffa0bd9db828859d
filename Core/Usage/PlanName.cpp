/*
 * Finds the multiplier in a plan text, recognises the top Claude plan and builds the badge.
 * Comparisons run on a lowercased copy, while the badge is made from the plan as given. display
 * does not search the text for a multiplier: it shows the one its caller passes in.
 */
#include "Core/Usage/PlanName.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>

#include "Core/Text/TextCase.h"

namespace vesk::PlanName {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A regular-expression word character: letters, marks, decimal digits, connector punctuation.
bool isWordCharacter(std::string_view text, std::size_t at) {
  UChar32 c;
  int32_t index = static_cast<int32_t>(at);
  // Decodes one whole code point, so a multi-byte letter after the 'x' is judged as a letter.
  // Malformed UTF-8 gives a negative c and counts as no word character.
  U8_NEXT(text.data(), index, static_cast<int32_t>(text.size()), c);
  if (c < 0) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK ||
         type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION || c == 0x200C || c == 0x200D;
}

}  // namespace

std::optional<std::int64_t> multiplier(const std::optional<std::string>& plan) {
  if (!plan) return std::nullopt;
  std::string text = TextCase::lowercased(*plan);
  for (std::size_t start = 0; start < text.size();) {
    if (!isDigit(text[start])) { ++start; continue; }
    std::size_t end = start;
    while (end < text.size() && isDigit(text[end])) ++end;
    bool followedByX = end < text.size() && text[end] == 'x';
    // Only the end of the word is checked, so "max_20x" gives 20. In "5xl 20x" the 5 is refused
    // because a letter follows its 'x', and the search goes on to 20.
    if (followedByX && (end + 1 == text.size() || !isWordCharacter(text, end + 1))) {
      std::int64_t value = 0;
      auto [rest, error] = std::from_chars(text.data() + start, text.data() + end, value);
      // A number too large for 64 bits ends the search; a later match is not tried.
      if (error != std::errc() || rest != text.data() + end) return std::nullopt;
      return value;
    }
    start = end;
  }
  return std::nullopt;
}

bool isClaudeUltra(const std::optional<std::string>& plan, std::optional<std::int64_t> multiplier) {
  if (!plan) return false;
  std::string lower = TextCase::lowercased(*plan);
  // The whole text must match, so "Max 20x" is not enough here, and neither is "max" without a
  // multiplier.
  return lower == "ultra" || (lower == "max" && multiplier == 20);
}

std::optional<std::string> display(Provider provider, const std::optional<std::string>& plan,
                                   std::optional<std::int64_t> multiplier) {
  if (!plan || plan->empty()) return std::nullopt;
  // Comes before the general badge, which would otherwise show "max" with 20 as a name and
  // multiplier.
  if (provider == Provider::claude && isClaudeUltra(plan, multiplier)) return "Ultra";
  std::string spaced = *plan;
  // Separators become spaces so that capitalizedWords gets separate words.
  std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
  std::string badge = TextCase::capitalizedWords(spaced);
  // A multiplier below 2 is left out of the badge.
  if (multiplier && *multiplier >= 2) badge += " " + std::to_string(*multiplier) + "\u00D7";
  return badge;
}

}  // namespace vesk::PlanName
