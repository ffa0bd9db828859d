#pragma once
#include <exception>
#include <string_view>

namespace vesk {

// Why the disk history archive could not be read or saved.
enum class DiskHistoryStoreFailure {
  unreadable,          // a folder or file that should be there cannot be opened or examined
  writeUnavailable,    // the writer lock or a stage file cannot be had, or the rename is refused
  invalidData,         // the document is not a disk history archive
  unsupportedVersion,  // another schema version
  unsafeLocation,      // a link, another user's or a shared folder, a file that is not plain
  oversized,           // more than 1,048,576 bytes
  changed,             // something moved under the store, or the archive is not the expected version
};

std::string_view rawName(DiskHistoryStoreFailure failure);

// Thrown by the store; carries the failure.
class DiskHistoryStoreError : public std::exception {
 public:
  explicit DiskHistoryStoreError(DiskHistoryStoreFailure failure) : failure_(failure) {}
  DiskHistoryStoreFailure failure() const { return failure_; }
  const char* what() const noexcept override;

 private:
  DiskHistoryStoreFailure failure_;
};

}  // namespace vesk
