/*
 * Looks up histories for the detail views and turns readings into display text. Numbers go through
 * a check for missing or unusable values, then to the shared formatters in the given locale, and
 * come back as QString; a value that fails the check becomes the absent mark.
 */
#include "App/System/Detail/DetailInputs.h"

#include <cmath>

#include "Core/Insights/InsightEngine.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {
// One shared empty list lets the lookups return a reference even on a miss. On a hit the reference
// points into the map, so it must not outlive these inputs.
const std::vector<double> kNone;

bool usable(std::optional<double> value) { return value && std::isfinite(*value); }
}  // namespace

const std::vector<double>& DetailInputs::historyOf(SystemMetric metric) const {
  // operator[] would insert an entry and cannot be used on a const map.
  auto found = history.find(metric);
  return found == history.end() ? kNone : found->second;
}

const std::vector<double>& DetailInputs::rates(RateSeries series) const {
  auto found = rateHistory.find(series);
  return found == rateHistory.end() ? kNone : found->second;
}

namespace DetailText {

QString absent() { return QStringLiteral("\u2013"); }

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

QString percent(std::optional<double> fraction, const std::string& locale) {
  return usable(fraction) ? fromStd(MetricFormat::percent(*fraction, locale)) : absent();
}

QString bytes(std::optional<uint64_t> count, const std::string& locale) {
  // An integer count cannot be NaN, so only absence matters; 0 is formatted as a number.
  return count ? fromStd(MetricFormat::memoryBytes(*count, locale)) : absent();
}

QString fileBytes(std::optional<uint64_t> count, const std::string& locale) {
  return count ? fromStd(MetricFormat::fileBytes(*count, locale)) : absent();
}

QString celsius(std::optional<double> degrees, const std::string& locale) {
  return usable(degrees) ? fromStd(MetricFormat::celsius(*degrees, locale)) : absent();
}

QString decimal(std::optional<double> value, int digits, const std::string& locale) {
  return usable(value) ? fromStd(LocaleFormat::decimal(*value, digits, digits, locale)) : absent();
}

QString whole(std::optional<double> value, const std::string& locale) {
  if (!value) return absent();
  // The rounding itself may give no result, and that also ends in the absent mark.
  auto rounded = InsightEngine::roundedWhole(*value);
  return rounded ? fromStd(LocaleFormat::integer(*rounded, locale)) : absent();
}

QString tr(const char* key) { return fromStd(localized(key)); }

}  // namespace DetailText
}  // namespace vesk
