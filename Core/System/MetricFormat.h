#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// Texts for the numbers of a reading. `locale` is a locale identifier in ICU ("de_DE") or
// BCP-47 ("de-DE") form; callers pass the user-interface locale. All functions are pure and
// thread-safe.
namespace MetricFormat {
// Memory style: multiples of 1024 in binary units, every unit from B up ("0 B", "1,023 B",
// "1 KiB", "23.54 GiB"), as the memory detail shows memory.
std::string memoryBytes(uint64_t count, std::string_view locale);
// File style: the same rules with multiples of 1000 in decimal units, for files, folders and
// disks ("0 B", "999 B", "1 kB", "1.5 MB", "69.46 GB"); a count above the largest signed 64-bit
// value is formatted as that value.
std::string fileBytes(uint64_t count, std::string_view locale);
// Decimal style (multiples of 1000) in kB, MB or GB, followed by "/s" ("12 MB/s").
std::string rate(double bytesPerSecond, std::string_view locale);
// A fraction as a whole percentage, ties to even ("42%").
std::string percent(double fraction, std::string_view locale);
// Whole degrees Celsius, narrow unit, never converted to Fahrenheit ("54°C").
std::string celsius(double degrees, std::string_view locale);
// The compact rate text: fixed units B, K, M, G, a period as decimal separator, no locale.
std::string compactRate(double bytesPerSecond);
// The compact rate for a tray label, without the space and "/s" ("1.2K", "496B"): GNOME's top
// bar gives all status items together at most half its width, and the network label is the
// widest.
std::string labelRate(double bytesPerSecond);
// The rate in at most three glyphs for a tray picture, where a fourth would not be legible: a
// whole number of K, M or G below 100 ("12K"), tenths of the unit below one ("0K", ".2K",
// ".2M"), capped at "99G". Multiples of 1000, no locale.
std::string panelRate(double bytesPerSecond);
}  // namespace MetricFormat

}  // namespace vesk
