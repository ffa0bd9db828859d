#pragma once
#include <vector>

#include "Core/Sessions/AgentSession.h"
#include "Platform/Dates.h"

namespace vesk {

// One entry of a sessions widget.
struct SessionsEntry {
  Dates::Date date;
  Provider provider = Provider::claude;
  std::vector<AgentSession> sessions;  // visible at `date`, in display order
  bool isTracking = false;             // the app tracks sessions (its hooks are installed)
  bool needsApproval = false;          // Codex has not trusted the hooks yet (never for Claude)
  bool isInstalled = true;             // the agent is installed on this machine
  long long pageOffset = 0;            // a row of the chosen page, 0 without a choice in force

  // The gallery's sample for `provider`, dated `now`: a waiting, a running and a finished session.
  static SessionsEntry preview(Provider provider, Dates::Date now);

  bool operator==(const SessionsEntry&) const = default;
};

}  // namespace vesk
