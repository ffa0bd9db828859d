#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Cleanup/CleanupBudget.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/FileStamp.h"
#include "Platform/UniqueFd.h"

namespace vesk {

// A private folder ".vesk-cleanup-<UUID>" (0700) made beside an item, which holds it between one
// exclusive rename out of its place and the Trash. Each step of the move on the files is one call
// here; which item may move, on which proof, stays with the caller. The folder is left behind
// only when it still holds the item, which could be neither trashed nor put back.
class CleanupStaging {
 public:
  static constexpr std::string_view kPrefix = ".vesk-cleanup-";

  // Reaches a folder again from its path, anchored as the caller anchors its folders.
  using Opener = std::function<UniqueFd(const std::filesystem::path&)>;
  // How an item is stamped: the kind the caller accepts (checked on the item itself before
  // anything inside is read) and whether links and hard-linked files inside are refused.
  struct Walk {
    std::function<bool(const FileStamp&)> acceptsKind;
    bool strict = false;
  };
  // After a failure: whether the item is back at its place, else where it lies, when that place
  // can be proven (in this folder, or back in its own folder that was renamed meanwhile).
  struct Restoration {
    bool returned = false;
    std::optional<std::filesystem::path> keptAt;
  };

  // Creates it in the open folder `parent`, which is at `parentURL`, and opens it without
  // following a link. Throws CleanupError: unreadable when it cannot be made, unsafe when it
  // cannot be opened. Keeps a descriptor of its own of the parent.
  CleanupStaging(int parent, const std::filesystem::path& parentURL, Opener open);
  ~CleanupStaging();
  CleanupStaging(const CleanupStaging&) = delete;
  CleanupStaging& operator=(const CleanupStaging&) = delete;

  // The entry `name` of `parent` where it stands: unsafe when its kind is refused, else every
  // object in it stamped.
  static CleanupFiles::Tree inspect(int parent, const std::string& name, const Walk& walk, CleanupBudget& budget);

  // Moves the entry `name` of the parent in with one exclusive rename, once this folder is
  // proven still where it was made, and stamps it again in here (its own status change, which
  // the rename moves, left out of its last use). changed when the folder moved or the rename
  // could not be exclusive: the entry then never left its place.
  CleanupFiles::Tree stage(const std::string& name, const Walk& walk, CleanupBudget& budget);
  // The last proof before the Trash: this folder, reached again from its path, is the one made
  // and still holds `name` with the stamp `expected`; changed otherwise.
  void confirm(const std::string& name, const FileStamp& expected) const;
  // Puts the staged entry back at its place when it is still `item` (the same object, of the
  // same kind: never what was swapped in for it) and the parent, reached again from its path,
  // shows it there. When the parent was renamed meanwhile, the item is back in it but not at
  // its place: where the parent is now is reported. When the entry could not go back, looks for
  // the item in this folder, under `name` or under another name (a process of the same user may
  // have renamed it), within `search`, and keeps the folder when it is found. Returns at once
  // when nothing was staged.
  Restoration restore(const std::string& name, const FileStamp& item, CleanupBudget& search);

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  const std::filesystem::path& originalURL() const { return originalURL_; }
  const CleanupIdentity& identity() const { return identity_; }
  // The folder is still at its place in the parent, as made.
  bool matchesOriginalPath() const;
  // Keep the folder: the item is still inside.
  void keep() { keep_ = true; }

 private:
  // This folder reached again from its path; changed when that is not the folder made.
  UniqueFd reopened() const;
  // The path the open folder `folder` has now and the folder reached again from it; none when
  // that path leads elsewhere.
  std::optional<std::pair<std::filesystem::path, UniqueFd>> reachedAgain(int folder) const;
  std::optional<std::filesystem::path> locate(const std::string& name, const FileStamp& item,
                                              CleanupBudget& search) const;

  UniqueFd parent_;
  std::filesystem::path parentURL_;
  Opener open_;
  UniqueFd fd_;
  std::string name_;
  std::filesystem::path originalURL_;
  CleanupIdentity identity_;
  bool staged_ = false;
  bool keep_ = false;
};

}  // namespace vesk
