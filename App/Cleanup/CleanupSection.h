#pragma once
#include <array>
#include <vector>
#include <string>

namespace vesk {

// The five sections of the cleanup window, in the order of its section control.
enum class CleanupSection { storage, history, caches, cleanup, iCloud };

inline constexpr std::array<CleanupSection, 5> kCleanupSections = {CleanupSection::storage, CleanupSection::history,
                                                                   CleanupSection::caches, CleanupSection::cleanup,
                                                                   CleanupSection::iCloud};

// "Disk usage", "Disk growth", "Application caches", "Cleanup", "Cloud drive"; localized.
std::string title(CleanupSection section);

// The sections the window offers, in order: the cloud drive's only where there is one.
std::vector<CleanupSection> cleanupSections(bool hasCloudDrive);

}  // namespace vesk
