#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "Core/Cleanup/CleanupCandidate.h"

namespace vesk {

// What one cleanup did with one selected candidate.
struct CleanupOutcome {
  enum class Status { moved, skipped, failed };
  CleanupCandidate candidate;
  Status status = Status::skipped;
  std::string detail;
  std::optional<std::filesystem::path> recoveryURL;  // where the item lies when it could not go back
  std::optional<std::filesystem::path> trashedURL;   // where a moved item lies in the Trash
};

}  // namespace vesk
