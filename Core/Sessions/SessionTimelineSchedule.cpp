/*
 * Works out when the rows or page a widget shows will next change, and whether two moments really
 * differ. nextEntryDate takes the earliest of several candidate moments and clamps it, while
 * needsFutureEntry compares visible rows and page offset at both dates. Visibility comes from
 * SessionStore::isRecent and its lifetimes, so the expiry computed here must use the same two
 * constants.
 */
#include "Core/Sessions/SessionTimelineSchedule.h"

#include <algorithm>
#include <string>

#include "Core/Sessions/SessionStore.h"

namespace vesk::SessionTimelineSchedule {
namespace {

Dates::Date after(Dates::Date date, double seconds) {
  return date + std::chrono::duration_cast<Dates::Date::duration>(std::chrono::duration<double>(seconds));
}

std::vector<std::string> visibleIDs(const std::vector<AgentSession>& sessions, Dates::Date t) {
  std::vector<std::string> ids;
  for (const auto& session : sessions)
    if (SessionStore::isRecent(session, t)) ids.push_back(session.id());
  return ids;
}

}  // namespace

std::vector<AgentSession> visible(const std::vector<AgentSession>& sessions, Dates::Date t) {
  std::vector<AgentSession> shown;
  std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(shown),
               [t](const AgentSession& session) { return SessionStore::isRecent(session, t); });
  return shown;
}

Dates::Date nextEntryDate(const std::vector<AgentSession>& sessions, const std::optional<SessionPaging::State>& paging,
                          Dates::Date now) {
  Dates::Date next = after(now, kLongestWaitSeconds);
  if (SessionPaging::isActive(paging, now)) next = std::min(next, after(paging->pagedAt, SessionPaging::kLifetimeSeconds));
  for (const auto& session : sessions) {
    const double lifetime = session.isActive() ? SessionStore::kActiveLifetimeSeconds : SessionStore::kDoneLifetimeSeconds;
    const Dates::Date expiry = after(session.updatedAt, lifetime);
    // Past expiries are skipped, or a long-hidden session would drag the minimum back. A finished
    // session updated 23 h 50 min ago expires in 600 s and beats the 900 s ceiling.
    if (expiry > now) next = std::min(next, expiry);
  }
  // The floor comes last so that it overrides every candidate: an expiry 10 s away yields now + 60
  // s.
  return std::max(next, after(now, kShortestWaitSeconds));
}

bool needsFutureEntry(const std::vector<AgentSession>& sessions, const std::optional<SessionPaging::State>& paging,
                      Dates::Date now, Dates::Date next) {
  if (visibleIDs(sessions, now) != visibleIDs(sessions, next)) return true;
  return SessionPaging::offsetInForce(paging, now) != SessionPaging::offsetInForce(paging, next);
}

}  // namespace vesk::SessionTimelineSchedule
