#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/UniqueFd.h"

namespace vesk {

// A private folder ".vesk-uninstall-<UUID>" (0700) that the uninstaller makes in an item's own
// parent folder: the item is renamed into it, then on to the Trash or back. Every location it
// reports comes from its descriptor, which follows the folder wherever it is moved, and is
// vetted against the path before it is believed.
class UninstallStaging {
 public:
  static constexpr std::string_view kPrefix = ".vesk-uninstall-";

  // Creates the folder in the folder open as `parentFD`, which must be the one `parentURL`
  // names. Throws UninstallError: unsafe, changed, unavailable, or a failure of the descriptor
  // functions. The caller keeps its own descriptor; this keeps a duplicate.
  UninstallStaging(int parentFD, const std::filesystem::path& parentURL);
  UninstallStaging(const UninstallStaging&) = delete;
  UninstallStaging& operator=(const UninstallStaging&) = delete;

  int fd() const { return fd_.get(); }
  const CleanupIdentity& identity() const { return identity_; }
  // The folder's path at creation.
  const std::filesystem::path& url() const { return url_; }
  int parentFD() const { return parentFD_.get(); }
  const std::filesystem::path& parentURL() const { return parentURL_; }
  const std::string& name() const { return name_; }
  const CleanupIdentity& parentIdentity() const { return parentIdentity_; }

  // Where the staged entry `name` is now, when it is still the `expected` object and the
  // folder's present path and its descriptor agree on it.
  std::optional<std::filesystem::path> recoveryURL(const std::string& name, const CleanupIdentity& expected) const;
  // Whether the folder still sits at parentURL/name.
  bool matchesOriginalPath() const;
  // Removes the folder when it is still where it was made and empty.
  void removeEmptyIfStillOwned() const;

  // Whether a string can serve as one path component.
  static bool safeLeaf(std::string_view name);

 private:
  std::optional<std::filesystem::path> currentURL() const;

  UniqueFd fd_;
  CleanupIdentity identity_;
  std::filesystem::path url_;
  UniqueFd parentFD_;
  std::filesystem::path parentURL_;
  std::string name_;
  CleanupIdentity parentIdentity_;
};

}  // namespace vesk
