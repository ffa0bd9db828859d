#pragma once
#include <array>
#include <string>
#include <string_view>

namespace vesk {

// The direction of every "Order" picker, listed in this order.
enum class CleanupSortDirection { ascending, descending };

inline constexpr std::array<CleanupSortDirection, 2> kCleanupSortDirections = {CleanupSortDirection::ascending,
                                                                               CleanupSortDirection::descending};

// "ascending", "descending".
std::string_view rawValue(CleanupSortDirection direction);
// "Ascending" or "Descending", localized.
std::string title(CleanupSortDirection direction);

}  // namespace vesk
