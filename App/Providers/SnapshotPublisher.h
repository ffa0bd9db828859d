#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Usage/UsageSnapshot.h"

namespace vesk {

// Writes the live refresher's snapshots to snapshot.json, but only when the bytes differ from
// what this process last wrote there, or the file was removed or replaced since. The write
// skips the sync: the file is a cache rewritten every pass, and a file torn by a power cut
// does not decode, counts as absent and is replaced by the next pass.
class SnapshotPublisher {
 public:
  // `file` gives the location each time (none = the container is unavailable).
  explicit SnapshotPublisher(std::function<std::optional<std::filesystem::path>()> file);

  // Whether the file was written. Throws like SnapshotStore::save; a failed write is retried
  // by the next call.
  bool save(const UsageSnapshot& snapshot);

 private:
  struct Written {
    std::filesystem::path file;
    std::string bytes;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
  };
  bool isOnDisk(const std::filesystem::path& file, const std::string& bytes) const;

  std::function<std::optional<std::filesystem::path>()> file_;
  std::mutex lock_;
  std::optional<Written> written_;
};

}  // namespace vesk
