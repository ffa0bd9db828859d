#pragma once
#include <optional>

namespace vesk {

// A file's cloud status, read fresh. Every optional is absent when the system did not say.
struct ICloudItemMetadata {
  enum class DownloadingStatus { notDownloaded, downloaded, current };

  std::optional<bool> isUbiquitous;
  std::optional<bool> isUploaded;
  std::optional<bool> isUploading;
  std::optional<DownloadingStatus> downloadingStatus;
  std::optional<bool> hasUnresolvedConflicts;
  bool hasUploadingError = false;
  bool hasDownloadingError = false;

  bool operator==(const ICloudItemMetadata&) const = default;
};

}  // namespace vesk
