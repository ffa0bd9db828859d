#include "App/Providers/SnapshotPublisher.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "Core/Usage/SnapshotStore.h"
#include "Platform/AtomicFile.h"

namespace vesk {

SnapshotPublisher::SnapshotPublisher(std::function<std::optional<std::filesystem::path>()> file)
    : file_(std::move(file)) {}

bool SnapshotPublisher::isOnDisk(const std::filesystem::path& file, const std::string& bytes) const {
  if (!written_ || written_->file != file || written_->bytes != bytes) return false;
  struct stat now {};
  if (::stat(file.c_str(), &now) != 0) return false;
  // Every write renames a new file in, so the same inode means nobody replaced it since.
  return now.st_dev == written_->device && now.st_ino == written_->inode && now.st_size == written_->size;
}

bool SnapshotPublisher::save(const UsageSnapshot& snapshot) {
  auto file = file_();
  if (!file) {
    throw std::filesystem::filesystem_error("App Group container is unavailable",
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  std::string bytes = SnapshotStore::encode(snapshot);
  std::lock_guard guard(lock_);
  if (isOnDisk(*file, bytes)) return false;
  written_.reset();
  AtomicFile::write(*file, bytes, 0600, /*durable=*/false);
  struct stat now {};
  if (::stat(file->c_str(), &now) == 0) {
    written_ = Written{*file, std::move(bytes), now.st_dev, now.st_ino, now.st_size};
  }
  return true;
}

}  // namespace vesk
