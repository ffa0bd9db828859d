#pragma once
#include <string_view>

// The names the cleanup engine recognises.
namespace vesk::CleanupNames {

inline constexpr std::string_view kUpdatePrefix = "vesk-update-";

// ".vesk-cleanup-" followed by a UUID: a staging folder of an interrupted cleanup.
bool isStagingName(std::string_view name);
// "vesk-update-" followed by a UUID: a download folder of the updater.
bool isUpdateDirectory(std::string_view name);
// Whether a name in the temporary folder may be offered at all.
bool isTemporaryName(std::string_view name);
// A log file or a rotated one: "x.log", "x.log.3", "x.log.gz", "x.log.3.gz"; never a name
// starting with "." and never one that holds a line break.
bool isLogName(std::string_view name);

}  // namespace vesk::CleanupNames
