#pragma once
#include <string>

#include "Platform/FileStamp.h"
#include "Platform/Dates.h"

namespace vesk {

// The evidence that a build-data project folder belongs to a real project, read from its
// info.plist.
struct CleanupProjectMarker {
  FileStamp stamp;  // of the info.plist when it was read
  std::string workspace;
  Dates::Date lastAccessed;

  friend bool operator==(const CleanupProjectMarker&, const CleanupProjectMarker&) = default;
};

}  // namespace vesk
