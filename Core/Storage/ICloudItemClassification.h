#pragma once
#include <cstdint>
#include <optional>

#include "Core/Storage/ICloudItemMetadata.h"

namespace vesk {

// What a file's cloud status proves about its local copy.
enum class ICloudItemClassification { confirmedLocal, cloudOnly, unknown };

namespace ICloudItems {

// The dataless bit of a file's flags: its content lives only in the cloud. Linux files never carry it.
inline constexpr uint32_t kDatalessFlag = 0x40000000;

// Only an uploaded, not uploading, current copy that occupies blocks and is not dataless is
// confirmed local; a file never downloaded is cloud-only; everything else is unknown.
// Conflicts and transfer errors are the eviction's own checks.
ICloudItemClassification classify(const std::optional<ICloudItemMetadata>& metadata, uint64_t allocatedBytes,
                                  uint32_t flags);

}  // namespace ICloudItems

}  // namespace vesk
