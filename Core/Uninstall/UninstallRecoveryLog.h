#pragma once
#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "Core/Uninstall/UninstallItem.h"
#include "Core/Uninstall/UninstallPlan.h"
#include "Core/Uninstall/UninstallRecoveryRecord.h"
#include "Platform/Clock.h"

namespace vesk {

// The recovery record of one uninstall, written before anything moves and rewritten whenever
// an item's location changes, so every item can be found and moved back by hand; and the
// defensive reader of the most recent records. Records are "<UUID>.json" files (0600) in a
// private folder (0700), written through the JSON file store; no part of the uninstaller
// deletes them. On Linux the folder is $XDG_DATA_HOME/Vesk/Uninstall Recovery, and the Trash
// folders an entry may point into are the freedesktop ones (the home trash's files/ and
// .Trash-<uid>/files at the top of every local file system).
class UninstallRecoveryLog {
 public:
  // Creates the record of `items` (each at its original place) in `root`. Throws
  // UninstallError (unsafe, unavailable, missing) or the write's error; then no record exists.
  UninstallRecoveryLog(const std::filesystem::path& root, const UninstallPlan& plan,
                       const std::vector<UninstallItem>& items);

  // Records that the item that was at `original` is now at `current` (the first entry with
  // that original). Throws UninstallError(unsafe) for an original the record does not hold,
  // or the write's error; the previous file then stays as it was.
  void location(const std::filesystem::path& original, const std::filesystem::path& current);

  const std::filesystem::path& url() const { return url_; }
  const UninstallRecoveryRecord& value() const { return value_; }

  // The most recent valid records in `root`, newest first: at most 100, each of its user's own
  // single-link regular files of 1 to 512 KiB named "<UUID>.json", with at most 100 entries, of
  // which only those that moved and lie where an uninstall can have put them are kept. Throws
  // when the folder cannot be opened or listed, a file cannot be read, or `stop` fires. The
  // listing is timed on `clock`.
  static std::vector<UninstallRecoveryRecord> load(const std::filesystem::path& root, const Clock& clock,
                                                   std::stop_token stop = {});
  // Whether an entry may be shown: both paths clean, the original inside a removal root, the
  // current one in a Trash folder (`trashDirectories`, else this machine's) or in a staging
  // folder beside the original.
  static bool safeEntry(const UninstallRecoveryRecord::Entry& entry,
                        const std::optional<std::vector<std::filesystem::path>>& trashDirectories = std::nullopt);
  // The files/ folders of the user's Trash on local volumes.
  static std::vector<std::filesystem::path> localTrashDirectories();

  static constexpr std::size_t kMaximumRecords = 100;
  static constexpr std::size_t kMaximumEntries = 100;
  static constexpr std::size_t kMaximumBytes = 524288;

 private:
  void save() const;
  static void createPrivateDirectory(const std::filesystem::path& folder);

  std::filesystem::path url_;
  UninstallRecoveryRecord value_;
};

}  // namespace vesk
