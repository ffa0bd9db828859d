#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Uninstall/UninstallApplication.h"

namespace vesk {

// The result of one inventory scan.
struct UninstallInventory {
  std::vector<UninstallApplication> applications;  // sorted by name, one per bundle path
  bool isComplete = false;                         // exactly when `notices` is empty
  std::vector<std::string> notices;                // one sentence per problem, in the order met
  std::vector<std::filesystem::path> roots;        // the scanned roots; empty when it could not start
};

}  // namespace vesk
