#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace vesk {

// One folder to measure. An empty `url` is a standard folder this system does not have; it
// is reported as missing without touching the disk.
struct StorageOverviewLocation {
  std::string id;     // stable identifier, also the id of the location's row
  std::string title;  // localized display title
  std::filesystem::path url;
  // The trusted ancestor the folder is opened from; none means the service's volume folder.
  std::optional<std::filesystem::path> anchorURL;

  bool operator==(const StorageOverviewLocation&) const = default;
};

}  // namespace vesk
