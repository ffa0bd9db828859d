#pragma once
#include <string>

namespace vesk {

// How one request to remove a local copy went, with the localized text the window shows.
struct ICloudEvictionOutcome {
  enum class Status { requested, skipped, failed };
  Status status = Status::skipped;
  std::string reason;

  bool operator==(const ICloudEvictionOutcome&) const = default;
};

}  // namespace vesk
