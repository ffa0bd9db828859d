#pragma once
#include <functional>
#include <optional>
#include <string>

#include "App/FileLists/CleanupBlock.h"
#include "App/FileLists/CleanupSortState.h"

namespace vesk {

// The pair of pickers over every sortable list of the window: "Sort by" (Size, Name and, when
// an activity title is given, that title), at most 220 points wide, and "Order" (Ascending,
// Descending), at most 160. A choice only writes the state through the setters.
namespace CleanupSortControls {

using Field = CleanupSortState::Field;

CleanupBlock row(Field field, CleanupSortDirection direction, const std::optional<std::string>& activityTitle,
                 std::function<void(Field)> setField, std::function<void(CleanupSortDirection)> setDirection);
// The controls over one list's stored `field` and `direction` (which outlive the block),
// showing `shown` as the field; a choice stores it and calls `redraw`.
CleanupBlock bound(Field shown, Field* field, CleanupSortDirection* direction,
                   const std::optional<std::string>& activityTitle, std::function<void()> redraw);

}  // namespace CleanupSortControls

}  // namespace vesk
