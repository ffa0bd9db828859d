#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Uninstall/UninstallApplication.h"
#include "Core/Uninstall/UninstallItem.h"
#include "Platform/Dates.h"

namespace vesk {

// What the preview found for one application; the removal accepts it for 300 seconds.
struct UninstallPlan {
  UninstallApplication application;  // as the preview's own fresh scan found it
  std::vector<UninstallItem> items;  // beginning with the bundle; empty when blocked
  std::vector<std::string> ownerIdentifiers;
  Dates::Date createdAt;
  std::optional<std::string> blockingReason;  // the application cannot be removed by this tool
  std::vector<std::string> notices;            // unique, sorted
  std::vector<std::filesystem::path> inventoryRoots;
};

}  // namespace vesk
