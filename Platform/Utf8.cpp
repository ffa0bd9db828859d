#include "Platform/Utf8.h"

namespace vesk::Utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";

// The well-formed sequences by lead byte: their length and the range of the second byte, which
// excludes overlong forms, surrogates and code points above U+10FFFF; later bytes are 80..BF.
struct Lead {
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

Lead lead(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

char32_t decode(std::string_view text, std::size_t& index) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char first = byte(index);
  if (first < 0x80) {
    ++index;
    return first;
  }
  const Lead form = lead(first);
  if (form.length == 0) {
    ++index;
    return kReplacement;
  }
  char32_t c = first & (0x7F >> form.length);
  for (std::size_t k = 1; k < form.length; ++k) {
    const bool fits = index + k < text.size() &&
                      (k == 1 ? byte(index + k) >= form.low && byte(index + k) <= form.high
                              : (byte(index + k) & 0xC0) == 0x80);
    if (!fits) {
      index += k;
      return kReplacement;
    }
    c = (c << 6) | (byte(index + k) & 0x3F);
  }
  index += form.length;
  return c;
}

std::string repaired(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = decode(text, i);
    // A U+FFFD that was in the text already is kept as its own three bytes.
    if (c == kReplacement && text.substr(start, i - start) != kReplacementBytes) out.append(kReplacementBytes);
    else out.append(text.substr(start, i - start));
  }
  return out;
}

bool isValid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (decode(text, i) == kReplacement && text.substr(start, i - start) != kReplacementBytes) return false;
  }
  return true;
}

}  // namespace vesk::Utf8
