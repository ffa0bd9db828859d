#pragma once
#include <optional>
#include <vector>

#include "Core/Sessions/AgentSession.h"
#include "Core/Sessions/SessionPaging.h"

// When a sessions widget needs its next entry: the moment a session's visibility window ends or
// a page choice lapses, within 60 seconds to 15 minutes from now.
namespace vesk::SessionTimelineSchedule {

inline constexpr double kLongestWaitSeconds = 900;
inline constexpr double kShortestWaitSeconds = 60;

// `sessions` is the full sorted list, not yet filtered by age.
Dates::Date nextEntryDate(const std::vector<AgentSession>& sessions, const std::optional<SessionPaging::State>& paging,
                          Dates::Date now);

// Whether the entry at `next` shows other rows (ids or their order) or another page offset than
// the entry at `now`. A change of state alone does not count.
bool needsFutureEntry(const std::vector<AgentSession>& sessions, const std::optional<SessionPaging::State>& paging,
                      Dates::Date now, Dates::Date next);

// The sessions visible at `t`, order kept.
std::vector<AgentSession> visible(const std::vector<AgentSession>& sessions, Dates::Date t);

}  // namespace vesk::SessionTimelineSchedule
