#pragma once
#include "Core/Usage/Provider.h"
#include "Hook/HookTool.h"

namespace vesk::HookMode {

// One agent hook event: read it, change the session's record as the event says, refresh the
// title and announce the change.
void run(Provider provider, const HookTool::Context& context);

}  // namespace vesk::HookMode
