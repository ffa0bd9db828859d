/*
 * Gives each failure a fixed text spelled like its enumerator, which the exception also hands out
 * as its what() text.
 */
#include "Platform/DiskHistory/DiskHistoryStoreFailure.h"

namespace vesk {

std::string_view rawName(DiskHistoryStoreFailure failure) {
  switch (failure) {
    case DiskHistoryStoreFailure::unreadable: return "unreadable";
    case DiskHistoryStoreFailure::writeUnavailable: return "writeUnavailable";
    case DiskHistoryStoreFailure::invalidData: return "invalidData";
    case DiskHistoryStoreFailure::unsupportedVersion: return "unsupportedVersion";
    case DiskHistoryStoreFailure::unsafeLocation: return "unsafeLocation";
    case DiskHistoryStoreFailure::oversized: return "oversized";
    case DiskHistoryStoreFailure::changed: return "changed";
  }
  return "unreadable";
}

// data() serves as a C string because rawName returns only views of whole literals, which end in a
// null.
const char* DiskHistoryStoreError::what() const noexcept { return rawName(failure_).data(); }

}  // namespace vesk
