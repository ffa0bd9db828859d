#include "Platform/JsonParse.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "Platform/JsonDepthLimit.h"

namespace vesk::JsonParse {
namespace {

struct Whole {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

// The whole number a JSON number's text (already checked by the parser) stands for, when it is
// one and fits 64 bits: down to -2^63, up to 2^64 - 1. Decided on the digits, so a text just
// past either end is not taken for the double it rounds to.
std::optional<Whole> wholeNumber(std::string_view text) {
  Whole whole;
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') {
    whole.negative = true;
    ++at;
  }
  std::string digits;
  long long scale = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) digits += text[at];
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      digits += text[at];
      --scale;
    }
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negativeExponent = text[at++] == '-';
    long long exponent = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      exponent = std::min(exponent * 10 + (text[at] - '0'), 1'000'000'000LL);  // far past any 64-bit value
    scale += negativeExponent ? -exponent : exponent;
  }
  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return whole;  // zero
  const auto last = digits.find_last_not_of('0');
  scale += static_cast<long long>(digits.size() - 1 - last);
  digits = digits.substr(first, last + 1 - first);
  if (scale < 0) return std::nullopt;  // a fraction is left
  if (static_cast<long long>(digits.size()) + scale > 20) return std::nullopt;  // at least 10^20
  digits.append(static_cast<std::size_t>(scale), '0');
  for (char digit : digits) {
    if (__builtin_mul_overflow(whole.magnitude, 10u, &whole.magnitude) ||
        __builtin_add_overflow(whole.magnitude, static_cast<unsigned>(digit - '0'), &whole.magnitude))
      return std::nullopt;
  }
  if (whole.negative && whole.magnitude > std::uint64_t{1} << 63) return std::nullopt;
  return whole;
}

// The DOM builder with numbers written with a fraction or an exponent that are whole numbers
// within 64 bits kept as integers ("300.0", "9.21e18"), as nlohmann keeps "300"; any other such
// number is a double, and an integer text past 64 bits, which nlohmann reads as a double, too.
class WholeNumbers : public JsonDepthLimit {
 public:
  using JsonDepthLimit::JsonDepthLimit;

  bool number_float(double value, const std::string& text) {
    const auto whole = wholeNumber(text);
    if (!whole) return JsonDepthLimit::number_float(value, text);
    if (!whole->negative) return number_unsigned(whole->magnitude);
    // -2^63 has no positive counterpart in int64: negate in unsigned arithmetic.
    return number_integer(static_cast<std::int64_t>(std::uint64_t{0} - whole->magnitude));
  }
};

}  // namespace

std::optional<nlohmann::json> parse(std::string_view text) {
  nlohmann::json value;
  WholeNumbers handler(value);
  if (!JsonDepthLimit::run(text, handler)) return std::nullopt;
  return value;
}

nlohmann::json parseOrThrow(std::string_view text) {
  auto value = parse(text);
  if (!value) throw std::runtime_error("invalid or too deeply nested JSON");
  return std::move(*value);
}

}  // namespace vesk::JsonParse
