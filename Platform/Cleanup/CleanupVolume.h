#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace vesk {

// The volume an item lives on, identified by its device.
struct CleanupVolume {
  std::uint64_t device = 0;
  // The mount point when it could be verified, else the directory it was derived from.
  std::filesystem::path url;
  // Linux volumes have no localized name: the path of `url`.
  std::string name;

  friend bool operator==(const CleanupVolume&, const CleanupVolume&) = default;

  // The volume of `directory`, whose device the caller read: the mount point holding it when that
  // mount point is on the same device, else the directory itself. Never fails.
  static CleanupVolume containing(const std::filesystem::path& directory, std::uint64_t device,
                                  const std::filesystem::path& mountTable = "/proc/self/mountinfo");
};

}  // namespace vesk
