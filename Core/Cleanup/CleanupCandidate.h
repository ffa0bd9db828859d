#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Core/Cleanup/CleanupCategory.h"
#include "Core/Cleanup/CleanupProjectMarker.h"
#include "Platform/Cleanup/CleanupVolume.h"
#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/FileStamp.h"
#include "Platform/Dates.h"
#include "Platform/Uuid.h"

namespace vesk {

// One previewed item.
struct CleanupCandidate {
  Uuid id;
  std::filesystem::path url;
  CleanupCategory category = CleanupCategory::temporary;
  std::uint64_t estimatedBytes = 0;  // allocated size of everything inside
  Dates::Date lastUsed;
  CleanupVolume volume;                          // of the parent directory
  std::optional<std::string> protectionReason;  // present: preview only, with the reason
  std::optional<CleanupProjectMarker> projectMarker;
  std::filesystem::path parent;
  CleanupIdentity parentIdentity;
  // The item ("") and everything inside it at analysis time, by relative path.
  std::map<std::string, FileStamp> snapshot;
  std::optional<std::string> displayName;

  // displayName; else for build data "<project folder> / <item>"; else the item's name.
  std::string name() const;
};

}  // namespace vesk
