#pragma once
#include <optional>
#include <string>
#include <vector>

#include "App/FileLists/CleanupBlock.h"
#include "App/Cleanup/CleanupContext.h"
#include "Core/Storage/StorageOverviewRow.h"
#include "Platform/Clock.h"

namespace vesk {

class StorageMeasurementController;

// The "Disk usage" section: the home volume's totals and the standard folders of the last
// analysis, one row per folder with its detailed measurement and a way to its folder; and the
// status bar of a detailed measurement, which the window shows under its section control.
namespace DiskUsageSection {

struct Styled {
  std::string text;
  CleanupBlock::Tone tone = CleanupBlock::Tone::primary;
  bool operator==(const Styled&) const = default;
};

std::vector<CleanupBlock> blocks(const CleanupContext& context);
CleanupBlock folderRow(const StorageOverviewRow& row, const CleanupContext& context);
// The size column: the bytes, "At least" and the bytes, "Unavailable" or "Not found".
Styled sizeText(const StorageOverviewRow& row, const std::string& locale);
// The heading of a partial size: "Measured with exclusions" when links or mounts alone, or
// cloud-only folders alone, were left out; "Incomplete measurement" otherwise.
Styled partialHeading(const StorageOverviewPartialReasons& reasons);
// The reasons' labels in plain text order.
std::vector<std::string> reasonLines(const StorageOverviewPartialReasons& reasons);
// "Detailed measurement: " and the date, in the process's locale.
std::string measuredLine(Clock::Date date);

// The measurement status bar; nothing while no measurement runs and no outcome is left.
std::vector<CleanupBlock> measurementStatus(StorageMeasurementController& controller, const std::string& locale);

}  // namespace DiskUsageSection

}  // namespace vesk
