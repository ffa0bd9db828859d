/*
 * Turns the stored sort choices into ordered copies of the lists. Each ordering method hands
 * CleanupSort::ordered three readers for an item: an optional sort key, a display name and a path.
 * Sorting by name gives no item a key, which leaves the name and the path to order by. The cloud
 * list differs in one step: its field first passes through effectiveCloudSort, which may replace
 * the stored choice.
 */
#include "App/FileLists/CleanupSortState.h"

#include <cmath>

#include "Core/Cleanup/CleanupSort.h"

namespace vesk {
namespace {

using Field = CleanupSortState::Field;

// Shared by the candidate and the outcome list, so both rank the same candidate by the same key.
std::optional<CleanupSortKey> candidateKey(const CleanupCandidate& candidate, Field field) {
  switch (field) {
    case Field::size:
      return CleanupSortKey::size(candidate.estimatedBytes);
    case Field::name:
      return std::nullopt;
    case Field::activity:
      return CleanupSortKey::validDate(candidate.lastUsed);
  }
  return std::nullopt;
}

std::string pathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace

std::vector<StorageOverviewRow> CleanupSortState::orderedStorage(const std::vector<StorageOverviewRow>& rows,
                                                                 const std::string& locale) const {
  const Field field = storageSort;
  return CleanupSort::ordered(
      rows, storageDirection,
      [field](const StorageOverviewRow& row) -> std::optional<CleanupSortKey> {
        // A partial row counts as measured and ranks by the bytes it reports, next to the complete
        // ones.
        const bool measured =
            row.status == StorageOverviewStatus::complete || row.status == StorageOverviewStatus::partial;
        // Activity has no case of its own here: with storageSort at activity, a measured row still
        // ranks by its size.
        if (field == Field::name || !measured) return std::nullopt;
        return CleanupSortKey::size(row.allocatedBytes);
      },
      [](const StorageOverviewRow& row) { return row.title; },
      [](const StorageOverviewRow& row) { return pathText(row.url); }, locale);
}

std::vector<CleanupCandidate> CleanupSortState::orderedCandidates(const std::vector<CleanupCandidate>& candidates,
                                                                  const std::string& locale) const {
  const Field field = cleanupSort;
  return CleanupSort::ordered(
      candidates, cleanupDirection, [field](const CleanupCandidate& c) { return candidateKey(c, field); },
      [](const CleanupCandidate& c) { return c.name(); }, [](const CleanupCandidate& c) { return pathText(c.url); },
      locale);
}

// Key, name and path come from the candidate inside each outcome, so the results follow the order
// rules of orderedCandidates.
std::vector<CleanupOutcome> CleanupSortState::orderedOutcomes(const CleanupResult& result,
                                                              const std::string& locale) const {
  const Field field = cleanupSort;
  return CleanupSort::ordered(
      result.outcomes, cleanupDirection, [field](const CleanupOutcome& o) { return candidateKey(o.candidate, field); },
      [](const CleanupOutcome& o) { return o.candidate.name(); },
      [](const CleanupOutcome& o) { return pathText(o.candidate.url); }, locale);
}

std::vector<ICloudLocalCandidate> CleanupSortState::orderedCloud(const std::optional<ICloudStorageSummary>& summary,
                                                                 const std::string& locale) const {
  if (!summary) return {};
  // Settled once for the whole list before sorting, so one sort never mixes size keys with date
  // keys.
  const Field field = effectiveCloudSort(summary);
  return CleanupSort::ordered(
      summary->candidates, iCloudDirection,
      [field](const ICloudLocalCandidate& c) -> std::optional<CleanupSortKey> {
        switch (field) {
          case Field::size:
            return CleanupSortKey::size(c.allocatedBytes);
          case Field::name:
            return std::nullopt;
          case Field::activity: {
            const auto date = modified(c);
            // A copy without a usable time gets no key, even when other copies in the list have
            // one.
            return date ? std::optional(CleanupSortKey::date(*date)) : std::nullopt;
          }
        }
        return std::nullopt;
      },
      [](const ICloudLocalCandidate& c) { return c.url.filename().string(); },
      [](const ICloudLocalCandidate& c) { return pathText(c.url); }, locale);
}

bool CleanupSortState::cloudActivityAvailable(const std::optional<ICloudStorageSummary>& summary) {
  if (!summary) return false;
  for (const ICloudLocalCandidate& candidate : summary->candidates) {
    // One dated copy is enough to offer activity. The test looks at whole seconds, as modified()
    // does: a stamp of 0 s and 500 ns does not count in either.
    if (candidate.snapshot && candidate.snapshot->stamp.modified.seconds > 0) return true;
  }
  return false;
}

CleanupSortState::Field CleanupSortState::effectiveCloudSort(const std::optional<ICloudStorageSummary>& summary) const {
  // Only the returned field changes; iCloudSort keeps the user's choice. Size and name pass
  // through without a look at the summary.
  if (iCloudSort == Field::activity && !cloudActivityAvailable(summary)) return Field::size;
  return iCloudSort;
}

std::optional<Dates::Date> CleanupSortState::modified(const ICloudLocalCandidate& candidate) {
  if (!candidate.snapshot || candidate.snapshot->stamp.modified.seconds <= 0) return std::nullopt;
  const auto& stamp = candidate.snapshot->stamp;
  // For example, 1700000000 s and 500000000 ns become 1700000000.5. At that size a double resolves
  // about a quarter of a microsecond, so the last nanosecond digits are lost.
  const double seconds =
      static_cast<double>(stamp.modified.seconds) + static_cast<double>(stamp.modified.nanoseconds) / 1e9;
  if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
  return Dates::fromSecondsSince1970(seconds);
}

}  // namespace vesk
