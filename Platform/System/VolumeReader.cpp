/*
 * Reduces the totals VolumeInfo reads for a path to two byte counts, or nothing when there are
 * none.
 */
#include "Platform/System/VolumeReader.h"

#include "Platform/Storage/VolumeInfo.h"

namespace vesk {

std::optional<VolumeCapacity> VolumeReader::capacity(const std::filesystem::path& path) {
  const auto read = VolumeInfo::totals(path);
  if (!read.totals) return std::nullopt;
  return VolumeCapacity{read.totals->userCapacity(), read.totals->available};
}

}  // namespace vesk
