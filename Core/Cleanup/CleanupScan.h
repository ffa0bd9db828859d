#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Cleanup/CleanupCandidate.h"
#include "Platform/Dates.h"

namespace vesk {

// The result of one analysis.
struct CleanupScan {
  Dates::Date createdAt;
  std::vector<CleanupCandidate> candidates;  // largest first, discovery order among equals
  std::vector<std::string> notices;          // distinct, ascending
  std::vector<std::filesystem::path> recoveryLocations;    // leftover staging folders, ascending
  std::vector<std::filesystem::path> incompleteLocations;  // left out or partly examined, ascending
};

}  // namespace vesk
