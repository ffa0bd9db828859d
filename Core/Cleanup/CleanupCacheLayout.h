#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A place where a well-known application keeps caches, and how its cache folders are arranged.
struct CleanupCacheLayout {
  enum class Kind { chromium, firefox, application };

  std::filesystem::path root;
  std::vector<std::string> applicationIDs;  // the owner's application identifiers
  std::string applicationName;              // shown to the user; rows may share one
  Kind kind = Kind::application;
  // Names of the owner's Linux executables (the last component of /proc/<pid>/exe). A process
  // running one of them is the owner running.
  std::vector<std::string> executables;
  // False where `root` is the application's own profile folder with caches inside its
  // profiles, not a folder of caches alone: it is never measured whole as a cache.
  bool rootHoldsOnlyCaches = true;

  friend bool operator==(const CleanupCacheLayout&, const CleanupCacheLayout&) = default;

  // The fourteen rows of the reference table, under `home`, each with its Linux executables.
  static std::vector<CleanupCacheLayout> standard(const std::filesystem::path& home);
  // The same applications' caches where their Linux builds keep them: under the XDG cache and
  // configuration folders.
  static std::vector<CleanupCacheLayout> linuxLayouts(const std::filesystem::path& cacheHome,
                                               const std::filesystem::path& configHome);

  // Whether a folder name found in `root` is a profile folder of this layout.
  bool acceptsProfile(std::string_view name) const;
  // The cache folder names: "cache2" for Firefox, else "Cache", "Code Cache", "GPUCache".
  const std::vector<std::string>& folders() const;
  // Whether `item` is one of this layout's cache folders in its place: directly in `root`, or
  // in an accepted profile folder of `root`.
  bool owns(const std::filesystem::path& item) const;
};

}  // namespace vesk
