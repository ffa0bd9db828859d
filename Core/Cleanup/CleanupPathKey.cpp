#include "Core/Cleanup/CleanupPathKey.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace vesk::CleanupPathKey {
namespace {

// Decompose (compatibility forms, so full-width letters become plain ones), drop nonspacing
// marks, compose again. ICU's normalizers are shared, immutable instances: nothing is built per
// key or per thread.
void foldMarks(icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* decompose = icu::Normalizer2::getNFKDInstance(status);
  const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return;
  icu::UnicodeString decomposed = decompose->normalize(text, status);
  if (U_FAILURE(status)) return;
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  icu::UnicodeString composed = compose->normalize(kept, status);
  if (U_SUCCESS(status)) text = std::move(composed);
}

bool startsWithChild(const std::string& path, const std::string& prefix) {
  if (prefix == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/';
}

}  // namespace

std::filesystem::path standardized(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string make(const std::filesystem::path& path) {
  std::string key = standardized(path).string();
  // Plain ASCII has no marks or compatibility forms, and full case folding only lowers A–Z.
  if (std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
  }
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(key);
  foldMarks(text);
  text.foldCase();
  // Folding can leave decomposed sequences behind; compose once more so equal keys are equal bytes.
  foldMarks(text);
  key.clear();
  text.toUTF8String(key);
  return key;
}

bool overlap(const std::string& a, const std::string& b) {
  return a == b || startsWithChild(a, b) || startsWithChild(b, a);
}

}  // namespace vesk::CleanupPathKey
