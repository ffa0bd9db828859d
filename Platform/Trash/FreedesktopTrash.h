#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Clock.h"
#include "Platform/Dates.h"
#include "Platform/Trash/Trash.h"

namespace vesk {

// Moves items to the user's Trash as the freedesktop Trash specification 1.0 lays it out, so
// file managers, trash-cli and gio list and restore them: the home trash ($XDG_DATA_HOME/Trash)
// for items on its file system, else $topdir/.Trash-$uid on the item's own file system. The
// .trashinfo file is created exclusively first, then the item is renamed into files/ without
// replacing anything; nothing is ever copied or deleted. A file system that cannot rename
// without replacing refuses.
class FreedesktopTrash final : public Trash {
 public:
  // `dataHome` is $XDG_DATA_HOME (links in it are resolved); `clock` dates the deletions.
  explicit FreedesktopTrash(std::filesystem::path dataHome,
                            std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>());
  // The user's Trash of this session.
  static FreedesktopTrash forThisUser();
  static std::shared_ptr<FreedesktopTrash> forThisMachine();

  // True when the home trash's folders, where they exist, are safe to use (a missing one is
  // made on the first move).
  bool isAvailable() const override;
  std::filesystem::path moveToTrash(int directory, const std::string& name, const std::filesystem::path& originalPath,
                                    const CleanupIdentity& expected) override;

  // The same with a given deletion date; without `expected`, the entry found at `name` just
  // before the move is the one that must arrive.
  std::filesystem::path moveToTrash(int directory, const std::string& name, const std::filesystem::path& originalPath,
                                    Dates::Date deletedAt, std::optional<CleanupIdentity> expected = std::nullopt) const;

  // The Path value of a .trashinfo: every byte but unreserved characters and "/" percent-encoded.
  static std::string encodePath(const std::string& path);

  // The name an item called `name` gets in files/ on its `attempt`-th try (1, 2, …): ".2", ".3"
  // … before the extension, and shortened at a character boundary so that its .trashinfo fits
  // a file name of `nameMax` bytes. A long extension is not kept apart.
  static std::string trashedName(const std::string& name, int attempt, std::size_t nameMax);

 private:
  std::filesystem::path dataHome_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace vesk
