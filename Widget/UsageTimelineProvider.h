#pragma once
#include <functional>
#include <optional>

#include "Core/Usage/UsageSnapshot.h"
#include "Platform/Clock.h"
#include "Widget/Timeline.h"
#include "Widget/UsageEntry.h"

// The AI limits widget's timelines: one snapshot read, shown in twelve entries five minutes
// apart so reset times count down and outdated marks appear without a reload.
namespace vesk::UsageTimelineProvider {

inline constexpr int kEntryCount = 12;
inline constexpr double kEntrySpacingSeconds = 300;

using SnapshotLoader = std::function<std::optional<UsageSnapshot>()>;

// The gallery's sample, built once per process relative to its first use.
const UsageSnapshot& preview();

UsageEntry placeholder(Dates::Date now);
// The gallery always gets the sample; otherwise the stored snapshot, or the sample without one.
UsageEntry snapshot(bool isPreview, Dates::Date now, const SnapshotLoader& load);
// Entries at now, now + 300 s, … now + 55 min sharing `snapshot`; reload at the end.
Timeline<UsageEntry> timeline(Dates::Date now, const std::optional<UsageSnapshot>& snapshot);
// Loads the snapshot once, then takes the clock's now and builds the timeline (no sample when
// the file is missing).
Timeline<UsageEntry> getTimeline(const Clock& clock, const SnapshotLoader& load);

}  // namespace vesk::UsageTimelineProvider
