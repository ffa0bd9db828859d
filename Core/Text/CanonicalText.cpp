/*
 * Compares texts by their NFC forms, with shortcuts that keep ICU out of the common cases. When
 * ICU fails, the text is used unchanged, so comparison falls back to plain bytes.
 */
#include "Core/Text/CanonicalText.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "Platform/Utf8.h"

namespace vesk::CanonicalText {
namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string composed(std::string_view text) {
  // ASCII is already in composed form.
  if (isAscii(text) || !Utf8::isValid(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !nfc) return std::string(text);
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString result = nfc->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  result.toUTF8String(out);
  return out;
}

bool equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Both must be ASCII to decide here: the Kelvin sign U+212A composes to a plain "K".
  if (isAscii(a) && isAscii(b)) return false;
  return composed(a) == composed(b);
}

}  // namespace vesk::CanonicalText
