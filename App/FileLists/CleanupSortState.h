#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Core/Cleanup/CleanupOutcome.h"
#include "Core/Cleanup/CleanupResult.h"
#include "Core/Cleanup/CleanupSortDirection.h"
#include "Core/Storage/ICloudStorageSummary.h"
#include "Core/Storage/StorageOverviewRow.h"

namespace vesk {

// The cleanup window's sort settings and its four ordered lists. View state: it starts at
// size, descending, lasts as long as the window and is saved nowhere. The candidate list and
// the result list share one field and one direction.
struct CleanupSortState {
  enum class Field { size, name, activity };

  Field storageSort = Field::size;
  Field cleanupSort = Field::size;
  Field iCloudSort = Field::size;
  CleanupSortDirection storageDirection = CleanupSortDirection::descending;
  CleanupSortDirection cleanupDirection = CleanupSortDirection::descending;
  CleanupSortDirection iCloudDirection = CleanupSortDirection::descending;

  // Unmeasured rows (unavailable, missing) have no size and follow the measured ones.
  std::vector<StorageOverviewRow> orderedStorage(const std::vector<StorageOverviewRow>& rows,
                                                 const std::string& locale) const;
  // Activity is the last use, when it lies after 1970.
  std::vector<CleanupCandidate> orderedCandidates(const std::vector<CleanupCandidate>& candidates,
                                                  const std::string& locale) const;
  std::vector<CleanupOutcome> orderedOutcomes(const CleanupResult& result, const std::string& locale) const;
  // Activity is the copy's modification time; it counts only while the summary offers it.
  std::vector<ICloudLocalCandidate> orderedCloud(const std::optional<ICloudStorageSummary>& summary,
                                                 const std::string& locale) const;

  // Some local copy of the summary carries a modification time after 1970.
  static bool cloudActivityAvailable(const std::optional<ICloudStorageSummary>& summary);
  // The cloud list's field as shown: a stored activity choice reads as size while no copy has a
  // modification time, and comes back with one.
  Field effectiveCloudSort(const std::optional<ICloudStorageSummary>& summary) const;
  // The copy's modification time, when it has one after 1970.
  static std::optional<Dates::Date> modified(const ICloudLocalCandidate& candidate);
};

}  // namespace vesk
