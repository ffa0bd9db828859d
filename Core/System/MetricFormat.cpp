#include "Core/System/MetricFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {

namespace {

// The adaptive byte-count rules: bytes and kB (KiB) without fraction digits, MB (MiB) with one,
// GB (GiB) and above with two; trailing zeros dropped.
int fractionDigits(size_t unit) { return unit <= 1 ? 0 : unit == 2 ? 1 : 2; }

// Picks the unit within [first, last] and rounds, moving up a unit when rounding reaches
// the next multiple (1023.99 KiB is 1 MiB).
struct Scaled {
  double value;
  size_t unit;
};
Scaled scale(double count, double base, size_t first, size_t last) {
  double value = count / std::pow(base, static_cast<double>(first));
  size_t unit = first;
  while (unit < last) {
    double factor = std::pow(10.0, fractionDigits(unit));
    if (std::nearbyint(value * factor) / factor < base) break;
    value /= base;
    ++unit;
  }
  return {value, unit};
}

// Decimal units with the SI prefixes (lower-case k), binary units with the IEC ones: a unit
// name always says which multiple it counts in.
using Units = std::array<std::string_view, 7>;
constexpr Units decimalUnits{"B", "kB", "MB", "GB", "TB", "PB", "EB"};
constexpr Units binaryUnits{"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};

std::string withUnit(const Scaled& scaled, const Units& units, std::string_view locale) {
  std::string text = LocaleFormat::decimal(scaled.value, 0, fractionDigits(scaled.unit), locale);
  return text + " " + localized(units[scaled.unit]);
}

// A byte count in multiples of `base`, every unit allowed.
std::string byteCount(uint64_t count, double base, const Units& units, std::string_view locale) {
  constexpr auto largest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (count > largest) count = largest;
  return withUnit(scale(static_cast<double>(count), base, 0, units.size() - 1), units, locale);
}

}  // namespace

std::string MetricFormat::memoryBytes(uint64_t count, std::string_view locale) {
  return byteCount(count, 1024, binaryUnits, locale);
}

std::string MetricFormat::fileBytes(uint64_t count, std::string_view locale) {
  return byteCount(count, 1000, decimalUnits, locale);
}

std::string MetricFormat::rate(double bytesPerSecond, std::string_view locale) {
  double rounded = std::round(bytesPerSecond);  // halves away from zero
  if (!std::isfinite(rounded) || rounded < 0) rounded = 0;
  std::string count = withUnit(scale(rounded, 1000, 1, 3), decimalUnits, locale);
  std::string text = localized("%@/s");  // Transfer rate, e.g. 12 MB/s
  if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, count);
  return text;
}

std::string MetricFormat::percent(double fraction, std::string_view locale) {
  return LocaleFormat::percent(fraction, locale);
}

std::string MetricFormat::celsius(double degrees, std::string_view locale) {
  return LocaleFormat::measure(degrees, LocaleFormat::MeasureUnit::celsius, LocaleFormat::UnitWidth::narrow, 0, locale);
}

std::string MetricFormat::panelRate(double bytesPerSecond) {
  double value = (std::isfinite(bytesPerSecond) && bytesPerSecond > 0 ? bytesPerSecond : 0) / 1000;
  int unit = 0;
  while (unit < 2 && std::round(value) > 99) {
    value /= 1000;
    ++unit;
  }
  const char letter = "KMG"[unit];
  if (value >= 0.95) return std::to_string(std::min<long long>(std::llround(value), 99)) + letter;
  const long long tenths = std::llround(value * 10);
  return (tenths == 0 ? std::string("0") : "." + std::to_string(tenths)) + letter;
}

namespace {

// The compact rate's number ("1.2", "30", "496") and its unit's letter.
std::pair<std::string, char> compactRateParts(double bytesPerSecond) {
  double x = bytesPerSecond > 0 ? bytesPerSecond : 0;
  int unit = 0;
  while (x >= 999.5 && unit < 3) {
    x /= 1000;
    ++unit;
  }
  const int digits = unit > 0 && x < 9.95 ? 1 : 0;
  return {LocaleFormat::fixedDecimal(x, digits), "BKMG"[unit]};
}

}  // namespace

std::string MetricFormat::compactRate(double bytesPerSecond) {
  const auto [number, unit] = compactRateParts(bytesPerSecond);
  return number + " " + unit + "/s";
}

std::string MetricFormat::labelRate(double bytesPerSecond) {
  const auto [number, unit] = compactRateParts(bytesPerSecond);
  return number + unit;
}

}  // namespace vesk
