#include "Core/Usage/Decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vesk {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this are refused: such a balance is not a real one, and its plain text would
// be absurdly long.
constexpr long kMaxExponent = 400;

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
  std::size_t at = 0;
  Decimal result;
  if (at < text.size() && text[at] == '-') {
    result.negative_ = true;
    ++at;
  }
  std::string mantissa;  // every digit, in order
  long pointAt = -1;     // digits before the point
  bool anyDigit = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (isDigit(c)) {
      mantissa += c;
      anyDigit = true;
    } else if (c == '.' && pointAt < 0) {
      // Notes how many digits precede the point instead of storing it. A second point ends the
      // scan, and the check for leftover text then refuses "1.2.3".
      pointAt = static_cast<long>(mantissa.size());
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (pointAt < 0) pointAt = static_cast<long>(mantissa.size());
  long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const char* begin = text.data() + at;
    // from_chars does not accept a leading '+', so it is stepped over here.
    if (at < text.size() && text[at] == '+') ++begin;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), exponent);
    // Catches an 'e' without digits, as in "1e", and an exponent that does not fit a long.
    if (error != std::errc() || end == begin) return std::nullopt;
    at = static_cast<std::size_t>(end - text.data());
  }
  if (at != text.size()) return std::nullopt;

  // Normalise to 0.digits × 10^exponent with no leading or trailing zeros.
  std::size_t first = mantissa.find_first_not_of('0');
  // Zero keeps empty digits and exponent 0 however it was written, so "-0.00" and "0e5" equal a
  // default Decimal.
  if (first == std::string::npos) {
    result.negative_ = false;  // -0 is 0
    return result;
  }
  std::size_t last = mantissa.find_last_not_of('0');
  result.digits_ = mantissa.substr(first, last - first + 1);
  if (std::labs(exponent) > kMaxExponent) return std::nullopt;
  // For "0012.50" the mantissa is "001250", pointAt is 4 and first is 2: the digits become "125"
  // and the exponent 2, which is 0.125 × 10^2.
  result.exponent_ = pointAt - static_cast<long>(first) + exponent;
  // Checked again because the mantissa shifts the exponent: "10e400" passes the check above but
  // arrives here as 402.
  if (std::labs(result.exponent_) > kMaxExponent) return std::nullopt;

  // Plain notation: integer part, then the fraction.
  std::string plain = result.negative_ ? "-" : "";
  const long length = static_cast<long>(result.digits_.size());
  // With digits "125", exponent -1 gives 0.0125, 5 gives 12500 and 2 gives 12.5.
  if (result.exponent_ <= 0) {
    plain += "0." + std::string(static_cast<std::size_t>(-result.exponent_), '0') + result.digits_;
  } else if (result.exponent_ >= length) {
    plain += result.digits_ + std::string(static_cast<std::size_t>(result.exponent_ - length), '0');
  } else {
    plain += result.digits_.substr(0, static_cast<std::size_t>(result.exponent_)) + "." +
             result.digits_.substr(static_cast<std::size_t>(result.exponent_));
  }
  result.text_ = std::move(plain);
  return result;
}

std::optional<Decimal> Decimal::fromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double. It
  // may use an exponent, such as "1e+22", which parse accepts.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return std::nullopt;
  return parse(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

double Decimal::toDouble() const {
  double value = 0;
  // from_chars ignores the process locale, so the '.' is read as the decimal point everywhere.
  std::from_chars(text_.data(), text_.data() + text_.size(), value);
  return value;
}

}  // namespace vesk
