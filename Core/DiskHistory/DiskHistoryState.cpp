/*
 * Keeps the archive bounded and comparable. normalize() runs each list through withinWindow(),
 * which drops invalid and out-of-window samples, and then through compact(), which thins the rest
 * by time bucket, sorts and caps them. That order matters: the bucket keys join identifiers with
 * U+0000, which is unambiguous only because valid() has already refused identifiers containing it.
 * Identifiers are matched by canonical equivalence both in the keys and in the equality operators.
 */
#include "Core/DiskHistory/DiskHistoryState.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "Core/Text/CanonicalText.h"
#include "Platform/Dates.h"
#include "Platform/Utf8.h"

namespace vesk {
namespace {

// White space and line breaks: the space separators (Zs), tab, U+000A–U+000D, U+0085,
// U+2028 and U+2029.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isFinite(double date) { return std::isfinite(date); }

// The capacity is part of the key, so a volume that was resized keeps separate buckets for its old
// and new size.
std::string volumeKey(const DiskHistoryVolumeSample& sample) {
  std::string key = CanonicalText::composed(sample.volumeID);
  key += '\0';
  key += std::to_string(sample.totalBytes);
  return key;
}

// The separators keep "ab" + "c" apart from "a" + "bc". With the root in the key, a folder that
// was replaced does not displace samples of its predecessor.
std::string folderKey(const DiskHistoryFolderSample& sample) {
  std::string key = CanonicalText::composed(sample.volumeID);
  key += '\0';
  key += CanonicalText::composed(sample.locationID);
  key += '\0';
  key += CanonicalText::composed(sample.rootID);
  return key;
}

// Thins one list to the newest sample of each bucket (of several with the same newest date,
// the first in the list), orders the survivors by date and then by key, and keeps the newest
// `limit`. The key is composed text, so canonically equivalent identifiers share buckets and
// order by their composed form.
template <class Sample, class Width, class Key>
std::vector<Sample> compact(std::vector<Sample> samples, std::size_t limit, Width width, Key key) {
  struct Kept {
    Sample sample;
    std::string key;
  };
  std::vector<Kept> kept;
  // Maps a bucket to its position in `kept`, so entries there may be replaced but not moved until
  // the loop is done.
  std::unordered_map<std::string, std::size_t> buckets;
  for (Sample& sample : samples) {
    const double w = width(sample.date);
    const auto index = DiskHistoryState::bucketIndex(sample.date, w);
    if (!index) continue;
    std::string sampleKey = key(sample);
    std::string bucket = sampleKey;
    bucket += '\0';
    // The width belongs in the bucket because indices of different widths can be equal numbers:
    // index 10 is the hour from 10:00 at 3,600 seconds, but 00:50 to 00:55 at 300.
    bucket += std::to_string(static_cast<std::int64_t>(w));
    bucket += '\0';
    bucket += std::to_string(*index);
    // kept.size() is the position the sample takes if the bucket is new, since it is appended
    // right after.
    auto [at, inserted] = buckets.try_emplace(std::move(bucket), kept.size());
    if (inserted) {
      kept.push_back({std::move(sample), std::move(sampleKey)});
    } else if (kept[at->second].sample.date < sample.date) {
      kept[at->second] = {std::move(sample), std::move(sampleKey)};
    }
  }
  // Two survivors never share both date and key, as they would have shared a bucket, so the order
  // is fully determined although std::sort is not stable.
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.sample.date != b.sample.date) return a.sample.date < b.sample.date;
    return a.key < b.key;
  });
  // The oldest are at the front: 4,100 survivors under a limit of 4,096 lose the first 4.
  const std::size_t drop = kept.size() > limit ? kept.size() - limit : 0;
  std::vector<Sample> result;
  result.reserve(kept.size() - drop);
  for (std::size_t i = drop; i < kept.size(); ++i) result.push_back(std::move(kept[i].sample));
  return result;
}

// Both bounds are inclusive. Accepted samples are moved out, so the source list must be
// overwritten afterwards, as normalize() does.
template <class Sample>
std::vector<Sample> withinWindow(std::vector<Sample>& samples, double lower, double upper) {
  std::vector<Sample> kept;
  for (Sample& sample : samples) {
    if (DiskHistoryState::valid(sample) && sample.date >= lower && sample.date <= upper) kept.push_back(std::move(sample));
  }
  return kept;
}

}  // namespace

bool operator==(const DiskHistoryVolumeSample& a, const DiskHistoryVolumeSample& b) {
  return a.date == b.date && a.totalBytes == b.totalBytes && a.availableBytes == b.availableBytes &&
         CanonicalText::equal(a.volumeID, b.volumeID);
}

bool operator==(const DiskHistoryFolderSample& a, const DiskHistoryFolderSample& b) {
  return a.date == b.date && a.allocatedBytes == b.allocatedBytes && a.status == b.status &&
         a.scannedEntries == b.scannedEntries && CanonicalText::equal(a.volumeID, b.volumeID) &&
         CanonicalText::equal(a.locationID, b.locationID) && CanonicalText::equal(a.rootID, b.rootID);
}

bool DiskHistoryState::valid(std::string_view identifier) {
  // The length is tested in bytes, before any decoding.
  if (identifier.size() > kIdentifierLimit || identifier.find('\0') != std::string_view::npos) return false;
  std::size_t index = 0;
  // Utf8::decode advances `index`. One character that is not white space is enough; an empty
  // identifier never enters the loop and is refused.
  while (index < identifier.size()) {
    if (!isWhiteSpace(Utf8::decode(identifier, index))) return true;
  }
  return false;
}

// With available ≤ total ≤ 2^63 − 1, the difference of two such counts fits a signed 64-bit
// change.
bool DiskHistoryState::valid(const DiskHistoryVolumeSample& sample) {
  return valid(sample.volumeID) && sample.totalBytes >= 1 && sample.totalBytes <= kByteLimit &&
         sample.availableBytes <= sample.totalBytes && isFinite(sample.date);
}

bool DiskHistoryState::valid(const DiskHistoryFolderSample& sample) {
  return valid(sample.volumeID) && valid(sample.locationID) && valid(sample.rootID) &&
         sample.allocatedBytes <= kByteLimit && sample.scannedEntries >= 0 && isFinite(sample.date);
}

// Date 0 is 978,307,200 seconds after 1970, so with a width of 21,600 it falls in bucket 45,292,
// as does 21,599; 21,600 opens 45,293. Rounding down keeps buckets before 1970 the same width.
std::optional<std::int64_t> DiskHistoryState::bucketIndex(double date, double width) {
  // Converting a double outside the int64 range is undefined behaviour: check first.
  const double index = std::floor((date + Dates::kEpoch2001Offset) / width);
  constexpr double kLowest = -9'223'372'036'854'775'808.0;  // −2^63, exact in a double
  // The upper end is exclusive because 2^63 itself does not fit. The finite test also catches a
  // width of 0.
  if (!std::isfinite(index) || index < kLowest || index >= -kLowest) return std::nullopt;
  return static_cast<std::int64_t>(index);
}

void DiskHistoryState::normalize(double now) {
  // A NaN bound would fail every window comparison and so empty both lists.
  if (!std::isfinite(now)) return;
  if (schemaVersion != kSchemaVersion) {
    *this = DiskHistoryState{};
    return;
  }
  const double lower = now - kRetention;
  const double upper = now + kFutureAllowance;
  // The width depends on the age at this call, so as samples pass two days, up to twelve
  // five-minute ones shrink to the newest of their hour. Full coverage is about 2 × 288 + 33 × 24
  // = 1,368 samples per volume, so the cap holds nearly three volumes.
  volumeSamples = compact(
      withinWindow(volumeSamples, lower, upper), kVolumeSampleLimit,
      [now](double date) { return date >= now - kRecentVolumeAge ? kRecentVolumeBucket : kOlderVolumeBucket; },
      volumeKey);
  // Four buckets a day over 35 days make about 140 samples per folder root, so the cap leaves room
  // for seven.
  folderSamples = compact(withinWindow(folderSamples, lower, upper), kFolderSampleLimit,
                          [](double) { return kFolderBucket; }, folderKey);
  if (lastAlertDate && (!std::isfinite(*lastAlertDate) || *lastAlertDate < lower)) lastAlertDate.reset();
}

}  // namespace vesk
