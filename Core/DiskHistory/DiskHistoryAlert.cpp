/*
 * Words the rapid-loss notification from one comparison: body() takes the minutes from minutes()
 * and the size from the file formatter.
 */
#include "Core/DiskHistory/DiskHistoryAlert.h"

#include <cmath>

#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk::DiskHistoryAlert {

std::string title() { return localized("Disk space is shrinking quickly"); }

std::int64_t minutes(const DiskHistoryComparison& loss) {
  // Truncation drops a started minute: 1,199 seconds give 19, not 20.
  const double value = std::trunc((loss.afterDate - loss.beforeDate) / 60);
  // Dates of a rapid loss lie within an hour; anything else is not believed.
  if (!std::isfinite(value) || std::fabs(value) > 1e15) return 0;
  // The bound of 1e15 lies well below 2^63, so this conversion is defined.
  return static_cast<std::int64_t>(value);
}

std::string body(const DiskHistoryComparison& loss, std::string_view locale) {
  // A negative change cast to unsigned would read as an enormous loss, so it becomes 0.
  const std::uint64_t bytes = loss.changeBytes > 0 ? static_cast<std::uint64_t>(loss.changeBytes) : 0;
  return LocaleFormat::fill(
      localized("Available space dropped by %@ in %lld minutes. Open Disk → Cleanup → Disk growth in Vesk to review it."),
      {MetricFormat::fileBytes(bytes, locale), std::to_string(minutes(loss))});
}

}  // namespace vesk::DiskHistoryAlert
