/*
 * Routes the program's single argument to the matching mode and stops exceptions from reaching the
 * caller. The argument "statusline" selects the status line, a provider's raw name selects the
 * hook mode, and anything else is logged.
 */
#include "Hook/HookTool.h"

#include <string_view>

#include "Core/Usage/Provider.h"
#include "Hook/HookMode.h"
#include "Hook/StatusLineMode.h"
#include "Platform/DistributedNotifications.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

namespace vesk::HookTool {

Context processContext() {
  Context context;
  context.post = [](const std::string& name) { DistributedNotifications::post(name); };
  context.home = Paths::home();
  return context;
}

void run(int argc, const char* const* argv, const Context& context) {
  try {
    if (argc == 2 && std::string_view(argv[1]) == "statusline") {
      StatusLineMode::run(context);
      return;
    }
    // An unknown provider name falls through to the same error as a wrong argument count.
    if (argc == 2) {
      if (auto provider = providerFromRaw(argv[1])) {
        HookMode::run(*provider, context);
        return;
      }
    }
    Log("hook").error("Unexpected arguments");
  } catch (const std::exception& error) {
    Log("hook").error(std::string("Hook failed: ") + error.what());
  } catch (...) {
    Log("hook").error("Hook failed");
  }
}

}  // namespace vesk::HookTool
