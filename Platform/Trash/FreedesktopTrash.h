#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Platform/Dates.h"

namespace vesk {

// Moves items to the user's Trash as the freedesktop Trash specification 1.0 lays it out, so
// file managers, trash-cli and gio list and restore them: the home trash ($XDG_DATA_HOME/Trash)
// for items on its file system, else $topdir/.Trash-$uid on the item's own file system. The
// .trashinfo file is created exclusively first, then the item is renamed into files/ without
// replacing anything; nothing is ever copied or deleted. A file system that cannot rename
// without replacing refuses.
class FreedesktopTrash {
 public:
  class Error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // `dataHome` is $XDG_DATA_HOME (links in it are resolved).
  explicit FreedesktopTrash(std::filesystem::path dataHome);
  // The user's Trash of this session.
  static FreedesktopTrash forThisUser();

  // Moves the entry `name` of the open directory `directory` to the Trash, recording
  // `originalPath` (absolute) as where it came from, and returns its path inside the Trash.
  // Throws Error and leaves the item where it was.
  std::filesystem::path moveToTrash(int directory, const std::string& name, const std::filesystem::path& originalPath,
                                    Dates::Date deletedAt) const;

  // The Path value of a .trashinfo: every byte but unreserved characters and "/" percent-encoded.
  static std::string encodePath(const std::string& path);

 private:
  std::filesystem::path dataHome_;
};

}  // namespace vesk
