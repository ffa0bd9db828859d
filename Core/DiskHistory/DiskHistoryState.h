#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Core/DiskHistory/DiskHistoryComparison.h"
#include "Core/DiskHistory/DiskHistoryFolderSample.h"
#include "Core/DiskHistory/DiskHistoryVolumeSample.h"

namespace vesk {

// The disk growth archive: timed readings of volumes, timed measurements of watched folders and
// the date of the last rapid-loss alert, stored whole as "disk-history.json". A plain value.
// Dates are seconds since 2001-01-01 00:00:00 UTC (time buckets count from 1970, as the
// epoch of calendar time). normalize() keeps it bounded and sound: 35 days, one sample per time
// bucket, at most 4,096 volume and 1,024 folder samples.
struct DiskHistoryState {
  static constexpr std::int64_t kSchemaVersion = 1;
  static constexpr double kRetention = 3'024'000;           // 35 days
  static constexpr double kFutureAllowance = 300;           // samples may be this far ahead of now
  static constexpr double kRecentVolumeAge = 172'800;       // two days of five-minute buckets
  static constexpr double kRecentVolumeBucket = 300;
  static constexpr double kOlderVolumeBucket = 3'600;
  static constexpr double kFolderBucket = 21'600;           // 00:00, 06:00, 12:00, 18:00 UTC
  static constexpr std::size_t kVolumeSampleLimit = 4'096;
  static constexpr std::size_t kFolderSampleLimit = 1'024;
  static constexpr std::size_t kIdentifierLimit = 256;      // UTF-8 bytes
  static constexpr std::uint64_t kByteLimit = 9'223'372'036'854'775'807ULL;  // 2^63 − 1
  // Rapid-loss rule.
  static constexpr double kAlertSpacing = 86'400;
  static constexpr double kLossWindow = 3'600;
  static constexpr double kLossLatestAge = 600;
  static constexpr double kLossGap = 900;
  static constexpr double kLossSpan = 900;
  static constexpr std::uint64_t kLossMinimum = 10'737'418'240ULL;  // 10 GiB

  std::int64_t schemaVersion = kSchemaVersion;
  std::vector<DiskHistoryVolumeSample> volumeSamples;  // oldest first after normalization
  std::vector<DiskHistoryFolderSample> folderSamples;  // oldest first after normalization
  std::optional<double> lastAlertDate;

  // Drops invalid samples and samples outside [now − 35 days, now + 300 s], keeps the newest
  // sample of each time bucket, orders both lists by date and caps them, and forgets an alert
  // date older than 35 days. Another schema version empties the archive; a non-finite `now`
  // changes nothing. Idempotent.
  void normalize(double now);

  // A usable identifier: not only white space, at most 256 UTF-8 bytes, no U+0000.
  static bool valid(std::string_view identifier);
  static bool valid(const DiskHistoryVolumeSample& sample);
  static bool valid(const DiskHistoryFolderSample& sample);
  // The time bucket of `date` for buckets `width` seconds wide, counted from 1970; none when the
  // index does not fit a signed 64-bit integer (a date no normalized archive holds).
  static std::optional<std::int64_t> bucketIndex(double date, double width);

  // How much the volume's free space shrank (positive) or grew over the last 7 or 30 days.
  std::optional<DiskHistoryComparison> volumeComparison(std::int64_t days, double now, std::string_view volumeID) const;
  // How much a watched folder grew (positive) or shrank over the last 7 or 30 days, between
  // complete measurements of the same root.
  std::optional<DiskHistoryComparison> folderComparison(std::int64_t days, double now, std::string_view volumeID,
                                                        std::string_view locationID) const;
  // The largest fall of free space, over at least 15 minutes of an unbroken run of readings
  // ending at most 10 minutes ago, that reaches max(10 GiB, 2 % of the capacity); none within a
  // day of the last alert.
  std::optional<DiskHistoryComparison> rapidLoss(double now, std::string_view volumeID) const;

  friend bool operator==(const DiskHistoryState&, const DiskHistoryState&) = default;
};

}  // namespace vesk
