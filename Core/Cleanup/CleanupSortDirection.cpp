/*
 * Gives each direction a fixed lowercase word and a separate title passed through localized(), so
 * translation never alters the word.
 */
#include "Core/Cleanup/CleanupSortDirection.h"

#include "Platform/StringTable.h"

namespace vesk {

std::string_view rawValue(CleanupSortDirection direction) {
  return direction == CleanupSortDirection::ascending ? "ascending" : "descending";
}

std::string title(CleanupSortDirection direction) {
  return localized(direction == CleanupSortDirection::ascending ? "Ascending" : "Descending");
}

}  // namespace vesk
