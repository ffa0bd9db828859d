#pragma once
#include <optional>
#include <vector>

#include "Core/Sessions/AgentSession.h"
#include "Core/Sessions/SessionPaging.h"
#include "Platform/Clock.h"
#include "Widget/SelectProviderIntent.h"
#include "Widget/SessionsEntry.h"
#include "Widget/Timeline.h"

namespace vesk {
class Defaults;

// The sessions widget's timelines: the records of the configured assistant (Codex only its main
// chats), sorted, hidden once their window ends, paged from the stored choice; a second entry
// when the list or the page changes before the next visit.
namespace SessionsTimelineProvider {

// What one request reads, once.
struct EntryFactory {
  Provider provider = Provider::claude;
  std::vector<AgentSession> sessions;  // filtered and sorted, not yet by age
  bool isTracking = false;
  bool needsApproval = false;
  bool isInstalled = true;
  std::optional<SessionPaging::State> paging;

  // Reads the records, the main-chat list and `suite` (none: the suite cannot be opened).
  static EntryFactory load(Provider provider, const Defaults* suite);
  SessionsEntry entry(Dates::Date at) const;
};

SessionsEntry placeholder(Dates::Date now);
SessionsEntry snapshot(const SelectProviderIntent& configuration, bool isPreview, const Clock& clock,
                       const Defaults* suite);
// The timeline of a factory's data at `now`.
Timeline<SessionsEntry> timeline(const EntryFactory& factory, Dates::Date now);
// Reads the inputs for the configured provider, then builds the timeline at the clock's now.
Timeline<SessionsEntry> timeline(const SelectProviderIntent& configuration, const Clock& clock, const Defaults* suite);

}  // namespace SessionsTimelineProvider
}  // namespace vesk
