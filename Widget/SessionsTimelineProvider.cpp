/*
 * Builds the sessions widget's entries in two steps. `EntryFactory::load` reads the stored data
 * once, then `entry` evaluates that same data for a given date. This lets a timeline hold a
 * present and a future entry that agree with each other, with no second read.
 */
#include "Widget/SessionsTimelineProvider.h"

#include "Core/Sessions/CodexMainChats.h"
#include "Core/Sessions/SessionSettings.h"
#include "Core/Sessions/SessionStore.h"
#include "Core/Sessions/SessionTimelineSchedule.h"
#include "Core/Sessions/SessionTracker.h"
#include "Platform/Defaults.h"

namespace vesk {

namespace SessionsTimelineProvider {

EntryFactory EntryFactory::load(Provider provider, const Defaults* suite) {
  EntryFactory factory;
  factory.provider = provider;
  // Without a suite, tracking and approval are both off.
  factory.isTracking = suite && suite->boolValue("tracksSessions").value_or(false);
  const CodexMainChats mainChats = CodexMainChatsStore::load();
  factory.sessions = SessionTracker::sorted(mainChats.filtering(SessionStore::loadAll(provider)));
  factory.needsApproval =
      provider == Provider::codex && suite && suite->boolValue("codexHooksNeedApproval").value_or(false);
  // Without a suite the agent counts as installed.
  factory.isInstalled = suite ? SessionSettings::installedProviders(*suite).contains(provider) : true;
  factory.paging = SessionPaging::state(suite, provider);
  return factory;
}

// Session visibility and the page offset depend on `at`; the other values are copied unchanged.
SessionsEntry EntryFactory::entry(Dates::Date at) const {
  SessionsEntry entry;
  entry.date = at;
  entry.provider = provider;
  entry.sessions = SessionTimelineSchedule::visible(sessions, at);
  entry.isTracking = isTracking;
  entry.needsApproval = needsApproval;
  entry.isInstalled = isInstalled;
  entry.pageOffset = SessionPaging::offsetInForce(paging, at);
  return entry;
}

SessionsEntry placeholder(Dates::Date now) { return SessionsEntry::preview(Provider::claude, now); }

SessionsEntry snapshot(const SelectProviderIntent& configuration, bool isPreview, const Clock& clock,
                       const Defaults* suite) {
  const Provider provider = configuration.configuredProvider();
  // Returns before any stored data is loaded.
  if (isPreview) return SessionsEntry::preview(provider, clock.now());
  const auto factory = EntryFactory::load(provider, suite);
  return factory.entry(clock.now());
}

// If `next` needs its own entry, the timeline holds both and reloads after the last; otherwise it
// holds one and reloads at `next`. With `now` at 10:00 and `next` at 10:05, that is entries for
// 10:00 and 10:05, or just 10:00 with a reload at 10:05.
Timeline<SessionsEntry> timeline(const EntryFactory& factory, Dates::Date now) {
  const auto next = SessionTimelineSchedule::nextEntryDate(factory.sessions, factory.paging, now);
  Timeline<SessionsEntry> result;
  result.entries.push_back(factory.entry(now));
  if (SessionTimelineSchedule::needsFutureEntry(factory.sessions, factory.paging, now, next)) {
    result.entries.push_back(factory.entry(next));
    result.policy = ReloadPolicy::atEnd();
  } else {
    result.policy = ReloadPolicy::after(next);
  }
  return result;
}

Timeline<SessionsEntry> timeline(const SelectProviderIntent& configuration, const Clock& clock, const Defaults* suite) {
  const auto factory = EntryFactory::load(configuration.configuredProvider(), suite);
  // The clock is read after loading, so the entry's date is not older than its data.
  return timeline(factory, clock.now());
}

}  // namespace SessionsTimelineProvider
}  // namespace vesk
