#pragma once
#include <filesystem>
#include <string>

#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/UniqueFd.h"

namespace vesk {

// A private folder ".vesk-cleanup-<UUID>" made beside an item, which holds it between the
// rename out of its place and the Trash. Left behind only when the item cannot be put back.
class CleanupStaging {
 public:
  // Creates it in `parent` (0700) and opens it without following a link. Throws CleanupError:
  // unreadable when it cannot be made, unsafe when it cannot be opened.
  CleanupStaging(int parent, const std::filesystem::path& parentURL);
  ~CleanupStaging();
  CleanupStaging(const CleanupStaging&) = delete;
  CleanupStaging& operator=(const CleanupStaging&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  const std::filesystem::path& originalURL() const { return originalURL_; }
  const CleanupIdentity& identity() const { return identity_; }
  // The folder is still at its place in the parent, as made.
  bool matchesOriginalPath() const;
  // Keep the folder: the item is still inside.
  void keep() { keep_ = true; }

 private:
  UniqueFd fd_;
  int parent_;
  std::string name_;
  std::filesystem::path originalURL_;
  CleanupIdentity identity_;
  bool keep_ = false;
};

}  // namespace vesk
