#pragma once
#include <optional>

#include "Core/Usage/UsageSnapshot.h"
#include "Platform/Dates.h"

namespace vesk {

// One entry of the AI limits widget: the moment it stands for (the "now" of reset times and of
// the readings' age) and the snapshot, absent when reading the file failed.
struct UsageEntry {
  Dates::Date date;
  std::optional<UsageSnapshot> snapshot;
  bool operator==(const UsageEntry&) const = default;
};

}  // namespace vesk
