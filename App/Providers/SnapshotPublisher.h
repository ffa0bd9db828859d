#pragma once
#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Usage/UsageSnapshot.h"
#include "Platform/JsonFileStore.h"

namespace vesk {

// Writes the live refresher's snapshots to snapshot.json, but only when the bytes differ from
// what this process last wrote there, or the file was removed or replaced since.
class SnapshotPublisher {
 public:
  // Writes through `store` (SnapshotStore::jsonFile() in the app).
  explicit SnapshotPublisher(JsonFileStore store);

  // Whether the file was written. Throws like JsonFileStore::saveText; a failed write is retried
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

  JsonFileStore store_;
  std::mutex lock_;
  std::optional<Written> written_;
};

}  // namespace vesk
