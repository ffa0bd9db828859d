/*
 * Rules out doubt first: each optional is compared with the exact value needed, so an answer the
 * system did not give ends in unknown.
 */
#include "Core/Storage/ICloudItemClassification.h"

namespace vesk {

ICloudItemClassification ICloudItems::classify(const std::optional<ICloudItemMetadata>& metadata,
                                               uint64_t allocatedBytes, uint32_t flags) {
  using Status = ICloudItemMetadata::DownloadingStatus;
  if (!metadata || metadata->isUbiquitous != true) return ICloudItemClassification::unknown;
  if (metadata->isUploaded != true || metadata->isUploading != false) return ICloudItemClassification::unknown;
  if (!metadata->downloadingStatus) return ICloudItemClassification::unknown;
  // A copy marked current but with 0 allocated bytes fails here and falls through to unknown, as
  // does one merely downloaded.
  if (*metadata->downloadingStatus == Status::current && allocatedBytes > 0 && (flags & kDatalessFlag) == 0)
    return ICloudItemClassification::confirmedLocal;
  if (*metadata->downloadingStatus == Status::notDownloaded) return ICloudItemClassification::cloudOnly;
  return ICloudItemClassification::unknown;
}

}  // namespace vesk
