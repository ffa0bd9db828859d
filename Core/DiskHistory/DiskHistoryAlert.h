#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/DiskHistory/DiskHistoryComparison.h"

// The desktop notification of a rapid loss of free space.
namespace vesk::DiskHistoryAlert {

// One notification under this identifier: a later one replaces it.
inline constexpr const char* kRequestIdentifier = "disk-growth-loss";
inline constexpr const char* kThreadIdentifier = "disk-growth";

// "Disk space is shrinking quickly", in the user's language.
std::string title();
// "Available space dropped by 11 GB in 20 minutes. Open Disk → Cleanup → Disk growth in Vesk to
// review it.": the bytes lost in the file style, the minutes between the two readings.
std::string body(const DiskHistoryComparison& loss, std::string_view locale);
// Whole minutes from the earlier reading to the later one, truncated toward zero.
std::int64_t minutes(const DiskHistoryComparison& loss);

}  // namespace vesk::DiskHistoryAlert
