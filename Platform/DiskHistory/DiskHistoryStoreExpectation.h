#pragma once
#include <optional>

#include "Platform/DiskHistory/DiskHistoryStoreRevision.h"

namespace vesk {

// What a save requires of the archive it replaces: none at all, or exactly the version the
// writer last read or wrote.
struct DiskHistoryStoreExpectation {
  std::optional<DiskHistoryStoreRevision> revision;  // none: no archive may exist

  static DiskHistoryStoreExpectation absent() { return {}; }
  static DiskHistoryStoreExpectation matching(const DiskHistoryStoreRevision& revision) { return {revision}; }
};

}  // namespace vesk
