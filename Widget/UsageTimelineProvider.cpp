/*
 * Supplies the AI limits widget with entries. Placeholder and gallery requests use a built-in
 * sample, a single snapshot request falls back to it, and getTimeline passes on a missing snapshot
 * so the widget can say so.
 */
#include "Widget/UsageTimelineProvider.h"

#include <chrono>

namespace vesk::UsageTimelineProvider {
namespace {

// The cast is needed because chrono does not implicitly convert fractional seconds to an integer
// tick; anything below one tick is cut off.
Dates::Date later(Dates::Date date, double seconds) {
  return date + std::chrono::duration_cast<Dates::Date::duration>(std::chrono::duration<double>(seconds));
}

UsageSnapshot buildPreview(Dates::Date now) {
  ProviderUsage claude;
  claude.provider = Provider::claude;
  claude.plan = "max";
  claude.windows = {{"claude-5h", 300, std::nullopt, 42, later(now, 2 * 3600)},
                    {"claude-7d", 10080, std::nullopt, 68, later(now, 3 * 86400)}};
  claude.resetCredits = 0;
  claude.updatedAt = now;
  ProviderUsage codex;
  codex.provider = Provider::codex;
  codex.plan = "pro";
  codex.windows = {{"codex-10080", 10080, std::nullopt, 55, later(now, 4 * 86400)}};
  codex.credits = Credits{Decimal::fromDouble(120).value_or(Decimal()), false};
  codex.resetCredits = 1;
  codex.updatedAt = now;
  return UsageSnapshot{{claude, codex}};
}

}  // namespace

const UsageSnapshot& preview() {
  // Initialised on the first call only, so the sample's reset times count from that moment and not
  // from the date of the entry carrying it.
  static const UsageSnapshot sample = buildPreview(std::chrono::system_clock::now());
  return sample;
}

UsageEntry placeholder(Dates::Date now) { return {now, preview()}; }

UsageEntry snapshot(bool isPreview, Dates::Date now, const SnapshotLoader& load) {
  if (isPreview) return {now, preview()};
  auto stored = load();
  return {now, stored ? std::move(stored) : std::optional<UsageSnapshot>(preview())};
}

Timeline<UsageEntry> timeline(Dates::Date now, const std::optional<UsageSnapshot>& snapshot) {
  Timeline<UsageEntry> result;
  for (int i = 0; i < kEntryCount; ++i) result.entries.push_back({later(now, i * kEntrySpacingSeconds), snapshot});
  result.policy = ReloadPolicy::atEnd();
  return result;
}

Timeline<UsageEntry> getTimeline(const Clock& clock, const SnapshotLoader& load) {
  auto loaded = load();
  // The clock is read after loading, so a slow read does not date the first entry in the past.
  return timeline(clock.now(), loaded);
}

}  // namespace vesk::UsageTimelineProvider
