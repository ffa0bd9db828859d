/*
 * Looks up the display text for a partial reason, passing the English wording itself to the string
 * table as the key.
 */
#include "Core/Storage/StorageOverviewPartialReason.h"

#include "Platform/StringTable.h"

namespace vesk {

// The switch has no default case, so a compiler that warns about unhandled enumerators can point
// out a new reason that has no text here.
std::string label(StorageOverviewPartialReason reason) {
  switch (reason) {
    case StorageOverviewPartialReason::timeLimit: return localized("Time limit reached");
    case StorageOverviewPartialReason::entryLimit: return localized("Entry limit reached");
    case StorageOverviewPartialReason::depthLimit: return localized("Folder depth limit reached");
    case StorageOverviewPartialReason::inaccessible: return localized("Some items could not be accessed");
    case StorageOverviewPartialReason::excludedLinkOrMount: return localized("Links or mounted volumes excluded");
    case StorageOverviewPartialReason::changedMetadata: return localized("An item changed during measurement");
    case StorageOverviewPartialReason::excludedDataless: return localized("Cloud-only folders excluded");
    case StorageOverviewPartialReason::hardlinkTrackingLimit: return localized("Hard-link tracking limit reached");
    case StorageOverviewPartialReason::measurementAgeLimit: return localized("Measurement age limit reached");
    case StorageOverviewPartialReason::measurementOverflow: return localized("Measurement size limit reached");
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; it yields
  // an empty string.
  return {};
}

}  // namespace vesk
