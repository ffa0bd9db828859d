/*
 * Case work is done on ICU strings: UTF-8 text is converted, mapped or folded there, and converted
 * back where a text is returned. The two mappings use the root locale, so their results do not
 * depend on the user's language. The search puts both of its texts through the same folding and
 * composition, so a plain substring search then decides.
 */
#include "Core/Text/TextCase.h"

#include "Core/Text/IcuFormat.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vesk::TextCase {
using IcuFormat::utf8;

std::string lowercased(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  return utf8(unicode.toLower(icu::Locale::getRoot()));
}

std::string capitalizedWords(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString out;
  int32_t i = 0;
  while (i < unicode.length()) {
    UChar32 c = unicode.char32At(i);
    int32_t next = unicode.moveIndex32(i, 1);
    if (u_isUWhiteSpace(c)) {
      out.append(c);
      i = next;
      continue;
    }
    int32_t end = next;
    while (end < unicode.length() && !u_isUWhiteSpace(unicode.char32At(end))) end = unicode.moveIndex32(end, 1);
    // The word is split after its first code point, not its first UTF-16 unit, so a surrogate pair
    // stays whole; "mcDONALD" becomes "M" and "cdonald".
    icu::UnicodeString first(unicode, i, next - i), rest(unicode, next, end - next);
    out.append(first.toUpper(icu::Locale::getRoot())).append(rest.toLower(icu::Locale::getRoot()));
    i = end;
  }
  return utf8(out);
}

namespace {

// Folded, then composed: folding can leave decomposed sequences that a composed text lacks.
icu::UnicodeString folded(std::string_view text, uint32_t options) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return unicode.foldCase(options);
  icu::UnicodeString composed = nfc->normalize(unicode.foldCase(options), status);
  return U_SUCCESS(status) ? composed : unicode;
}

}  // namespace

bool containsIgnoringCase(std::string_view text, std::string_view part, std::string_view locale) {
  if (part.empty()) return true;
  const std::string_view language = locale.substr(0, locale.find_first_of("_-"));
  // Default folding maps "I" to "i". With the special option "I" becomes the dotless "ı" and "İ"
  // becomes "i", as Turkish pairs them; "tr_TR" and "tr-TR" both give "tr" here.
  const uint32_t options = language == "tr" || language == "az" ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
  return folded(text, options).indexOf(folded(part, options)) >= 0;
}

}  // namespace vesk::TextCase
