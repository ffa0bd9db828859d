#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The kinds of data the cleanup engine offers, in the order they are listed.
enum class CleanupCategory { temporary, xcode, updates, caches, logs };

inline constexpr std::array<CleanupCategory, 5> kCleanupCategories = {
    CleanupCategory::temporary, CleanupCategory::xcode, CleanupCategory::updates, CleanupCategory::caches,
    CleanupCategory::logs};

std::string_view rawValue(CleanupCategory category);
// Exact, case-sensitive match of a raw value; anything else is no category.
std::optional<CleanupCategory> cleanupCategory(std::string_view raw);
std::string title(CleanupCategory category);
std::string impact(CleanupCategory category);

}  // namespace vesk
