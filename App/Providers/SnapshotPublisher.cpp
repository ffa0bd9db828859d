/*
 * Encodes a snapshot and writes it unless the remembered last write has the same path and bytes
 * and stat() still reports the same device, inode and size. The mutex covers the check, the write
 * and the new record together.
 */
#include "App/Providers/SnapshotPublisher.h"

#include <sys/stat.h>

#include "Core/Usage/SnapshotStore.h"

namespace vesk {

SnapshotPublisher::SnapshotPublisher(JsonFileStore store) : store_(std::move(store)) {}

bool SnapshotPublisher::isOnDisk(const std::filesystem::path& file, const std::string& bytes) const {
  if (!written_ || written_->file != file || written_->bytes != bytes) return false;
  struct stat now {};
  if (::stat(file.c_str(), &now) != 0) return false;
  // Every write renames a new file in, so the same inode means nobody replaced it since.
  return now.st_dev == written_->device && now.st_ino == written_->inode && now.st_size == written_->size;
}

bool SnapshotPublisher::save(const UsageSnapshot& snapshot) {
  std::string bytes = SnapshotStore::encode(snapshot);
  std::lock_guard guard(lock_);
  const auto file = store_.file();
  if (file && isOnDisk(*file, bytes)) return false;
  // Forgotten before writing, so if saveText throws, the next call has no record to match and
  // writes again.
  written_.reset();
  store_.saveText(bytes);
  struct stat now {};
  if (file && ::stat(file->c_str(), &now) == 0) {
    written_ = Written{*file, std::move(bytes), now.st_dev, now.st_ino, now.st_size};
  }
  return true;
}

}  // namespace vesk
