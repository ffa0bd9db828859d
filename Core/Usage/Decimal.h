#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// An exact decimal number, such as a credit balance: kept as text so that no digit is lost on the
// way from a reply to the snapshot file, and compared as a number ("12.50" equals "12.5").
class Decimal {
 public:
  Decimal() = default;  // zero

  // Reads the POSIX number form: an optional '-', digits with an optional '.' fraction and an
  // optional exponent ("12.50", ".5", "1e3"). None for anything else, "inf" and "nan" included.
  static std::optional<Decimal> parse(std::string_view text);
  // The shortest text that reads back as `value`; none when it is not finite.
  static std::optional<Decimal> fromDouble(double value);

  // The number as a JSON number text, without superfluous zeros: "-12.5", "1234567890.123456789".
  const std::string& text() const { return text_; }
  // The nearest double, for display and arithmetic that may round.
  double toDouble() const;
  bool isZero() const { return digits_.empty(); }
  bool isNegative() const { return negative_; }

  bool operator==(const Decimal& other) const = default;

 private:
  bool negative_ = false;
  std::string digits_;  // significant digits, no leading or trailing zeros; empty for zero
  long exponent_ = 0;   // value = 0.digits × 10^exponent
  std::string text_ = "0";
};

}  // namespace vesk
