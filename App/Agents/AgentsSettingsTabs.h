#pragma once
#include "App/Settings/SettingsPage.h"

namespace vesk {

class AgentUpkeep;

// The agents' rows of the General tab, over their upkeep; each redraws whenever it changes.
namespace AgentsSettingsTabs {

// Session tracking: the hooks in Claude Code and Codex, and what they still need.
SettingsRows sessionTracking(AgentUpkeep& agents);
// Reading Claude's limits from Claude Code's status line.
SettingsRows claudeLimits(AgentUpkeep& agents);

}  // namespace AgentsSettingsTabs
}  // namespace vesk
