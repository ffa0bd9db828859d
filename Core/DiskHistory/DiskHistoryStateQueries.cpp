// The read-only questions asked of the archive: 7- and 30-day changes and the rapid-loss rule.
#include <algorithm>
#include <cmath>
#include <functional>

#include "Core/DiskHistory/DiskHistoryState.h"
#include "Core/Text/CanonicalText.h"

namespace vesk {
namespace {

// Each query gathers the usable samples of one volume or folder in date order, takes the newest as
// its reference and walks back for an older one to compare with. The period comparisons take the
// first match in a band before their target date, while rapidLoss follows an unbroken recent run
// and keeps the sample with the most free space. A positive result means lost free space or a
// grown folder. An empty result covers both an unusable archive and the lack of a fitting pair.
constexpr double kDay = 86'400;
constexpr double kBaselineRange = 172'800;  // a baseline may lie two days beyond the period
constexpr double kLatestAge = 172'800;

bool validPeriod(std::int64_t days) { return days == 7 || days == 30; }

// The usable samples that `matches` accepts, oldest first; equal dates keep the archive's order.
template <class Sample, class Matches>
std::vector<const Sample*> usable(const std::vector<Sample>& samples, double now, Matches matches) {
  // The pointers refer into the archive's own vector, so they hold only while that vector is
  // unchanged; the queries copy out dates and differences before returning.
  std::vector<const Sample*> result;
  for (const Sample& sample : samples) {
    if (DiskHistoryState::valid(sample) && sample.date <= now + DiskHistoryState::kFutureAllowance && matches(sample))
      result.push_back(&sample);
  }
  std::stable_sort(result.begin(), result.end(), [](const Sample* a, const Sample* b) { return a->date < b->date; });
  return result;
}

// Both counts are at most 2^63 − 1 (validity), so the difference fits.
std::int64_t difference(std::uint64_t a, std::uint64_t b) {
  // Converting before subtracting lets the result go negative: 3 and 5 give −2, where unsigned
  // arithmetic would wrap.
  return static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b);
}

// Both ends count: with the latest sample on day 40 and a 7-day period the target is day 33, so
// days 31 to 33 qualify and day 34 is too recent.
bool withinBaselineRange(double date, double target) { return date <= target && date >= target - kBaselineRange; }

}  // namespace

std::optional<DiskHistoryComparison> DiskHistoryState::volumeComparison(std::int64_t days, double now,
                                                                        std::string_view volumeID) const {
  if (schemaVersion != kSchemaVersion || !validPeriod(days) || !std::isfinite(now)) return std::nullopt;
  const auto candidates = usable(volumeSamples, now, [&](const DiskHistoryVolumeSample& sample) {
    return CanonicalText::equal(sample.volumeID, volumeID);
  });
  if (candidates.empty()) return std::nullopt;
  const DiskHistoryVolumeSample& latest = *candidates.back();
  const double age = now - latest.date;
  // A latest sample dated after `now` can pass the future allowance, but it ends the query here;
  // no older sample takes its place.
  if (age < 0 || age > kLatestAge) return std::nullopt;
  const double target = latest.date - static_cast<double>(days) * kDay;
  // Going from newest to oldest makes the first hit the one closest to the target.
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    const DiskHistoryVolumeSample& sample = **it;
    // Equal capacity is required because a resized volume would change the free space without any
    // files being written or deleted.
    if (withinBaselineRange(sample.date, target) && sample.totalBytes == latest.totalBytes)
      return DiskHistoryComparison{sample.date, latest.date, difference(sample.availableBytes, latest.availableBytes)};
  }
  return std::nullopt;
}

std::optional<DiskHistoryComparison> DiskHistoryState::folderComparison(std::int64_t days, double now,
                                                                        std::string_view volumeID,
                                                                        std::string_view locationID) const {
  if (schemaVersion != kSchemaVersion || !validPeriod(days) || !std::isfinite(now)) return std::nullopt;
  const auto candidates = usable(folderSamples, now, [&](const DiskHistoryFolderSample& sample) {
    return CanonicalText::equal(sample.volumeID, volumeID) && CanonicalText::equal(sample.locationID, locationID);
  });
  if (candidates.empty()) return std::nullopt;
  const DiskHistoryFolderSample& latest = *candidates.back();
  // An incomplete latest measurement gives no result, even when an older complete one exists.
  if (latest.status != DiskHistoryMeasurementStatus::complete) return std::nullopt;
  const double age = now - latest.date;
  if (age < 0 || age > kLatestAge) return std::nullopt;
  const double target = latest.date - static_cast<double>(days) * kDay;
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    const DiskHistoryFolderSample& sample = **it;
    // Incomplete baselines are only passed over, and both measurements must share a root so that
    // the same folder is compared.
    if (sample.status == DiskHistoryMeasurementStatus::complete && CanonicalText::equal(sample.rootID, latest.rootID) &&
        withinBaselineRange(sample.date, target))
      return DiskHistoryComparison{sample.date, latest.date, difference(latest.allocatedBytes, sample.allocatedBytes)};
  }
  return std::nullopt;
}

std::optional<DiskHistoryComparison> DiskHistoryState::rapidLoss(double now, std::string_view volumeID) const {
  if (schemaVersion != kSchemaVersion || !std::isfinite(now)) return std::nullopt;
  if (lastAlertDate && (!std::isfinite(*lastAlertDate) || now - *lastAlertDate < kAlertSpacing)) return std::nullopt;
  // Unlike the period comparisons, this drops samples later than `now`, so one of them cannot
  // become the latest.
  const auto window = usable(volumeSamples, now, [&](const DiskHistoryVolumeSample& sample) {
    return CanonicalText::equal(sample.volumeID, volumeID) && sample.date <= now && now - sample.date <= kLossWindow;
  });
  if (window.empty()) return std::nullopt;
  const DiskHistoryVolumeSample& latest = *window.back();
  if (now - latest.date > kLossLatestAge) return std::nullopt;
  // 2 % of the capacity, rounded up; the capacity is below 2^63, so the sum cannot overflow.
  const std::uint64_t threshold = std::max(kLossMinimum, (latest.totalBytes + 49) / 50);
  const DiskHistoryVolumeSample* previous = &latest;
  const DiskHistoryVolumeSample* best = nullptr;
  for (auto it = window.rbegin() + 1; it != window.rend(); ++it) {
    const DiskHistoryVolumeSample& sample = **it;
    // The gap is measured between neighbours, not from the latest sample. A long pause or another
    // capacity ends the run for good, so nothing older is considered.
    if (sample.totalBytes != latest.totalBytes || previous->date - sample.date > kLossGap) break;
    previous = &sample;
    // The greater-than test comes first because the unsigned subtraction would wrap if space had
    // been gained. For a capacity of 500 GB the 2 % share is 10 GB, unless kLossMinimum is larger.
    const bool candidate = latest.date - sample.date >= kLossSpan && sample.availableBytes > latest.availableBytes &&
                           sample.availableBytes - latest.availableBytes >= threshold;
    if (candidate && (!best || sample.availableBytes > best->availableBytes)) best = &sample;
  }
  if (!best) return std::nullopt;
  return DiskHistoryComparison{best->date, latest.date, difference(best->availableBytes, latest.availableBytes)};
}

}  // namespace vesk
