#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Core/DiskHistory/DiskHistoryVolumeSample.h"
#include "Platform/Storage/VolumeIdentity.h"
#include "Platform/Storage/VolumeInfo.h"

namespace vesk {

// One reading of the volume that holds a location: its sample and the device number every
// folder walk of this reading keeps to.
struct DiskHistoryVolumeReading {
  DiskHistoryVolumeSample sample;
  std::uint64_t device = 0;  // st_dev of the location

  // Reads the volume holding `location` at `now` (seconds since 2001): capacity and space
  // available to the user counted as df counts them (f_blocks and f_bavail × f_frsize), the
  // volume's lasting identity (VolumeIdentity) and the location's device. None when any of them
  // cannot be read.
  static std::optional<DiskHistoryVolumeReading> read(const std::filesystem::path& location, double now,
                                                      const VolumeIdentity::Sources& sources = {});
  // The rule on what was read: none without an identity, with a total of 0 or beyond 64 bits,
  // or with more available than total.
  static std::optional<DiskHistoryVolumeReading> from(const VolumeInfo::Totals& totals, std::optional<std::string> identity,
                                                      std::uint64_t device, double now);

  friend bool operator==(const DiskHistoryVolumeReading&, const DiskHistoryVolumeReading&) = default;
};

}  // namespace vesk
