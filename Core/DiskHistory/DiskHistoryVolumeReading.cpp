#include "Core/DiskHistory/DiskHistoryVolumeReading.h"

#include <limits>
#include <utility>

#include "Platform/UniqueFd.h"

namespace vesk {

std::optional<DiskHistoryVolumeReading> DiskHistoryVolumeReading::from(const VolumeInfo::Totals& totals,
                                                                       std::optional<std::string> identity,
                                                                       std::uint64_t device, double now) {
  // The products saturate: the largest value means they overflowed. The total is the capacity
  // as df counts it (root's reserved blocks left out), as the disk item shows it, so the loss
  // threshold is a share of the same figure.
  constexpr auto kOverflow = std::numeric_limits<std::uint64_t>::max();
  if (!identity || identity->empty() || totals.total == 0 || totals.total == kOverflow || totals.available == kOverflow ||
      totals.total < totals.available)
    return std::nullopt;
  const std::uint64_t capacity = totals.userCapacity();
  if (capacity == 0 || capacity == kOverflow) return std::nullopt;
  return DiskHistoryVolumeReading{{now, std::move(*identity), capacity, totals.available}, device};
}

std::optional<DiskHistoryVolumeReading> DiskHistoryVolumeReading::read(const std::filesystem::path& location, double now,
                                                                       const VolumeIdentity::Sources& sources) {
  // One descriptor for every question, so they are all asked of the same folder.
  const auto folder = VolumeInfo::openFolder(location);
  if (!folder) return std::nullopt;
  return from(folder->totals, VolumeIdentity::of(folder->fd.get(), sources), folder->device, now);
}

}  // namespace vesk
