#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Storage/StorageOverviewRow.h"

namespace vesk {

// The measured cache folders of one application, as the cleanup window shows them.
struct ApplicationCacheGroup {
  // The rows' sizes added up; past the largest 64-bit value it stays there and says so.
  struct Sum {
    uint64_t partialValue = 0;
    bool overflow = false;
    bool operator==(const Sum&) const = default;
  };

  std::string id;  // the application's name, shown to the user
  std::vector<StorageOverviewRow> rows;

  // At least one folder was measured, wholly or in part.
  bool hasMeasurement() const;
  // Every folder was measured whole and the total is exact (true without rows).
  bool isComplete() const;
  // The overall time ran out before any of its folders was started (true without rows).
  bool isUnmeasured() const;
  Sum sum() const;

  bool operator==(const ApplicationCacheGroup&) const = default;
};

}  // namespace vesk
