#pragma once
// Header-only: the support library links only the platform layer, the session store is Core's.
#include <string>

#include "Core/Sessions/AgentSession.h"
#include "Core/Sessions/SessionStore.h"

namespace vesk::test {

// Records a session of project "proj" in the session store of the current home, as vesk-hook
// would at `at`.
inline void storeSession(Provider provider, const std::string& id, AgentSession::State state, Dates::Date at) {
  AgentSession session;
  session.provider = provider;
  session.sessionID = id;
  session.project = "proj";
  session.state = state;
  session.updatedAt = session.turnStartedAt = at;
  SessionStore::apply(SessionTransition::upsert(session), provider, id);
}

}  // namespace vesk::test
