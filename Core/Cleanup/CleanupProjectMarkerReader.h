#pragma once
#include "Core/Cleanup/CleanupProjectMarker.h"

namespace vesk::CleanupProjectMarkerReader {

// Reads and checks the info.plist of a build-data project folder held open by `project`:
// a regular file of this user on the folder's device, 1 byte to 1 MiB, a dictionary with an
// absolute workspace path ending in .xcodeproj or .xcworkspace and a last-access date, unchanged
// while it was read. Throws CleanupError: missing, unsafe, unreadable or changed.
CleanupProjectMarker read(int project);

}  // namespace vesk::CleanupProjectMarkerReader
