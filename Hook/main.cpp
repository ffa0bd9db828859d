// vesk-hook: Claude Code and Codex start it for every hook event and status-line refresh.
#include <signal.h>

#include "Hook/HookTool.h"
#include "Platform/Log.h"

int main(int argc, char** argv) {
  // A chained status line or a closed output must never end us with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  // Standard error belongs to the agent; messages go to the journal only.
  vesk::Log::setStderrFallback(false);
  try {
    vesk::HookTool::run(argc, argv, vesk::HookTool::processContext());
  } catch (...) {
    // Whatever happened, the agent goes on undisturbed.
  }
  return 0;
}
