#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Uninstall/UninstallOutcome.h"
#include "Core/Uninstall/UninstallPlan.h"

namespace vesk {

// What one removal did.
struct UninstallResult {
  UninstallPlan plan;
  std::vector<UninstallOutcome> outcomes;  // in the order the items were decided
  std::vector<std::filesystem::path> stoppedJobs;
  std::optional<std::string> error;  // what ended the removal early
  std::vector<std::filesystem::path> extraRecoveryLocations;

  // The plan's items still where they were: without an outcome, or whose first outcome is
  // `skipped`.
  std::vector<UninstallItem> remainingItems() const;
};

}  // namespace vesk
