#include "Core/DiskHistory/DiskHistoryVolumeReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <limits>
#include <utility>

#include "Platform/UniqueFd.h"

namespace vesk {

std::optional<DiskHistoryVolumeReading> DiskHistoryVolumeReading::from(const VolumeInfo::Totals& totals,
                                                                       std::optional<std::string> identity,
                                                                       std::uint64_t device, double now) {
  // The products saturate: the largest value means they overflowed.
  constexpr auto kOverflow = std::numeric_limits<std::uint64_t>::max();
  if (!identity || identity->empty() || totals.total == 0 || totals.total == kOverflow || totals.available == kOverflow ||
      totals.total < totals.available)
    return std::nullopt;
  return DiskHistoryVolumeReading{{now, std::move(*identity), totals.total, totals.available}, device};
}

std::optional<DiskHistoryVolumeReading> DiskHistoryVolumeReading::read(const std::filesystem::path& location, double now,
                                                                       const VolumeIdentity::Sources& sources) {
  // One descriptor for every question, so they are all asked of the same folder; a FIFO or a
  // device at the path is not waited on.
  const UniqueFd fd(::open(location.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct statvfs volume {};
  struct stat status {};
  if (!fd || ::fstatvfs(fd.get(), &volume) != 0 || ::fstat(fd.get(), &status) != 0) return std::nullopt;
  return from(VolumeInfo::totalsFrom(volume.f_frsize, volume.f_blocks, volume.f_bfree, volume.f_bavail),
              VolumeIdentity::of(fd.get(), sources), status.st_dev, now);
}

}  // namespace vesk
