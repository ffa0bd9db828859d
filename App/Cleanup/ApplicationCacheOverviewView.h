#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "App/FileLists/CleanupBlock.h"
#include "App/Cleanup/CleanupContext.h"
#include "App/Cleanup/DiskUsageSection.h"
#include "Core/Cleanup/ApplicationCacheGroup.h"
#include "Core/Cleanup/CleanupSortDirection.h"

namespace vesk {

// The "Application caches" section: one card per recognised application with its total,
// unfolding to each cache folder with its measurement and a detailed measurement of one
// folder. Its view state (order, folded cards) lives as long as one showing of the section:
// the window makes a new one each time the section comes back. It changes no files.
class ApplicationCacheOverviewView {
 public:
  using Styled = DiskUsageSection::Styled;

  // `reviewCleanup` switches the window to the cleanup section.
  explicit ApplicationCacheOverviewView(std::function<void()> reviewCleanup);

  std::vector<CleanupBlock> blocks(const CleanupContext& context);

  // By total (groups without a measured folder after the measured ones) or by name; names
  // compared in `locale`, equal names by their exact text.
  static std::vector<ApplicationCacheGroup> ordered(const std::vector<ApplicationCacheGroup>& groups, bool sortByName,
                                                    CleanupSortDirection direction, const std::string& locale);
  // The status beside an application's name.
  static Styled groupStatus(const ApplicationCacheGroup& group, const std::string& locale);
  // The status beside one cache folder.
  static Styled rowStatus(const StorageOverviewRow& row, const std::string& locale);

  bool sortByName() const { return sortByName_; }
  CleanupSortDirection direction() const { return direction_; }

 private:
  CleanupBlock groupCard(const ApplicationCacheGroup& group, const CleanupContext& context);
  CleanupBlock folder(const StorageOverviewRow& row, const CleanupContext& context) const;

  std::function<void()> reviewCleanup_;
  bool sortByName_ = false;
  CleanupSortDirection direction_ = CleanupSortDirection::descending;
  std::set<std::string> expanded_;
};

}  // namespace vesk
