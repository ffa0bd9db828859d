#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// Texts for the numbers of a reading. `locale` is a locale identifier in ICU ("de_DE") or
// BCP-47 ("de-DE") form; callers pass the user-interface locale. All functions are pure and
// thread-safe.
namespace MetricFormat {
// Memory style: multiples of 1024, every unit from bytes up, zero spelled out ("Zero KB").
std::string bytes(uint64_t count, std::string_view locale);
// File style: the same rules with multiples of 1000, as file sizes are shown ("Zero KB",
// "999 bytes", "1.5 MB"); a count above the largest signed 64-bit value is formatted as that value.
std::string fileBytes(uint64_t count, std::string_view locale);
// Decimal style (multiples of 1000) in KB, MB or GB, followed by "/s" ("12 MB/s").
std::string rate(double bytesPerSecond, std::string_view locale);
// A fraction as a whole percentage, ties to even ("42%").
std::string percent(double fraction, std::string_view locale);
// Whole degrees Celsius, narrow unit, never converted to Fahrenheit ("54°C").
std::string celsius(double degrees, std::string_view locale);
// The menu-bar text: fixed units B, K, M, G, a period as decimal separator, no locale.
std::string compactRate(double bytesPerSecond);
}  // namespace MetricFormat

}  // namespace vesk
