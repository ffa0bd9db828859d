/*
 * Turns raw processor details into display text: clock speeds in gigahertz and names for groups of
 * cores.
 */
#include "Core/System/HardwareFormat.h"

#include <algorithm>
#include <cctype>

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {

std::string HardwareFormat::frequency(double megahertz, std::string_view locale) {
  return LocaleFormat::measure(megahertz / 1000.0, LocaleFormat::MeasureUnit::gigahertz,
                               LocaleFormat::UnitWidth::abbreviated, 2, locale);
}

std::string HardwareFormat::clusterName(std::string_view name) {
  std::string lower(name);
  // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "super") return localized("Super cores");
  if (lower == "performance") return localized("Performance cores");
  if (lower == "efficiency") return localized("Efficiency cores");
  // Processors with one kind of core have a single unnamed group.
  if (lower.empty()) return localized("All cores");
  // An unknown name is returned in its original spelling, not the lowercase copy used for
  // matching.
  return std::string(name);
}

}  // namespace vesk
