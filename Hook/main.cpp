// vesk-hook: Claude Code and Codex start it for every hook event and status-line refresh.
#include <signal.h>

#include "Hook/HookTool.h"
#include "Platform/Log.h"
#include "Platform/ProgramInfo.h"

namespace {

constexpr const char* kHelp =
    "Usage: vesk-hook statusline|claude|codex\n"
    "\n"
    "Claude Code and Codex start vesk-hook from the hook and status-line entries that Vesk writes\n"
    "into their configuration. It reads one JSON document on standard input, records the session or\n"
    "the limit reading for Vesk, and always exits with status 0.\n"
    "\n"
    "  statusline  Claude Code's status line: record its limits and print the status line\n"
    "  claude      one Claude Code hook event\n"
    "  codex       one Codex hook event\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto text = vesk::ProgramInfo::answer(argc, argv, "vesk-hook", kHelp)) {
    vesk::ProgramInfo::print(*text);
    return 0;
  }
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
