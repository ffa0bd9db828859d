#pragma once
#include <functional>
#include <optional>

#include "Core/WebsitesSnapshot/WebsitesSnapshot.h"
#include "Platform/Clock.h"
#include "Widget/Timeline.h"
#include "Widget/WebsitesEntry.h"

// The websites widget's timelines: one entry from one read of websites.json, and a new timeline
// half an hour later unless the app reloads the widget sooner.
namespace vesk::WebsitesTimelineProvider {

inline constexpr double kReloadAfterSeconds = 1800;

using SnapshotLoader = std::function<std::optional<WebsitesSnapshot>()>;

// The gallery's sample (signed in, three sites), built once per process relative to its first use.
const WebsitesSnapshot& preview();

WebsitesEntry placeholder(Dates::Date now);
// The gallery always gets the sample; otherwise the stored snapshot, or the sample without one.
WebsitesEntry snapshot(bool isPreview, Dates::Date now, const SnapshotLoader& load);
// Takes now, loads once, and asks again 1800 s after the load (no sample without a file).
Timeline<WebsitesEntry> getTimeline(const Clock& clock, const SnapshotLoader& load);

}  // namespace vesk::WebsitesTimelineProvider
