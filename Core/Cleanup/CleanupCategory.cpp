/*
 * Gives each cleanup category a fixed raw string and localized texts, and finds the category for a
 * raw string. The way back compares with the output of rawValue, so the two directions cannot
 * drift apart. The switches have no default branch, which lets a compiler point out a category
 * that was added without its texts.
 */
#include "Core/Cleanup/CleanupCategory.h"

#include "Platform/StringTable.h"

namespace vesk {

std::string_view rawValue(CleanupCategory category) {
  switch (category) {
    case CleanupCategory::temporary: return "temporary";
    case CleanupCategory::xcode: return "xcode";
    case CleanupCategory::updates: return "updates";
    case CleanupCategory::caches: return "caches";
    case CleanupCategory::logs: return "logs";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "temporary";
}

// Searches kCleanupCategories, so a new category must be added to that array too, or its raw value
// finds nothing.
std::optional<CleanupCategory> cleanupCategory(std::string_view raw) {
  for (const auto category : kCleanupCategories)
    if (rawValue(category) == raw) return category;
  return std::nullopt;
}

std::string title(CleanupCategory category) {
  switch (category) {
    case CleanupCategory::temporary: return localized("Temporary files");
    case CleanupCategory::xcode: return localized("Xcode build data");
    case CleanupCategory::updates: return localized("Vesk update leftovers");
    case CleanupCategory::caches: return localized("Application caches");
    case CleanupCategory::logs: return localized("Old application logs");
  }
  return {};
}

std::string impact(CleanupCategory category) {
  switch (category) {
    case CleanupCategory::temporary:
      return localized(
          "Old temporary files owned by you. Vesk checks activity in your account. Shared locations are preview-only.");
    case CleanupCategory::xcode:
      return localized("Xcode will rebuild these files. The next build or indexing may take longer.");
    case CleanupCategory::updates:
      return localized("Temporary downloads from old Vesk updates. Installed apps and saved downloads are kept.");
    case CleanupCategory::caches:
      // The two literals are joined into one string, so the space after "and" has to stay.
      return localized(
          "Only recognized application disk, code and GPU caches. Close the application first. Cached pages and "
          "compiled data will be downloaded or rebuilt; personal data and settings are kept.");
    case CleanupCategory::logs:
      return localized(
          "Individual .log and rotated .log files inactive for at least 30 days. Removing them loses old diagnostic "
          "history.");
  }
  return {};
}

}  // namespace vesk
