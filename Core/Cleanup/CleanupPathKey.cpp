#include "Core/Cleanup/CleanupPathKey.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk::CleanupPathKey {
namespace {

// Decompose (compatibility forms, so full-width letters become plain ones), drop accents,
// compose again. One per thread: ICU transliterators are not safe to share.
icu::Transliterator* folder() {
  thread_local std::unique_ptr<icu::Transliterator> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> created(icu::Transliterator::createInstance(
        "NFKD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(created) : nullptr;
  }();
  return instance.get();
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
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(standardized(path).string());
  if (auto* transliterator = folder()) transliterator->transliterate(text);
  text.foldCase();
  // Folding can leave decomposed sequences behind; compose once more so equal keys are equal bytes.
  if (auto* transliterator = folder()) transliterator->transliterate(text);
  std::string key;
  text.toUTF8String(key);
  return key;
}

bool overlap(const std::string& a, const std::string& b) {
  return a == b || startsWithChild(a, b) || startsWithChild(b, a);
}

}  // namespace vesk::CleanupPathKey
