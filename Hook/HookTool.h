#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "Platform/Dates.h"

// vesk-hook: started by Claude Code and Codex for every hook event ("claude" / "codex") and by
// Claude Code for every status-line refresh ("statusline"). It never fails towards the agent:
// nothing on standard output in hook mode, exit status 0 whatever happens.
namespace vesk::HookTool {

inline constexpr std::size_t kMaxInputBytes = 1'048'576;

// The process's surroundings, replaced by tests.
struct Context {
  int input = 0;   // standard input
  int output = 1;  // where the status line goes
  std::function<Dates::Date()> now = [] { return std::chrono::system_clock::now(); };
  // Broadcasts a distributed notification (a D-Bus signal); the connection is opened only here.
  std::function<void(const std::string& name)> post;
  std::filesystem::path home;
};

// The real process surroundings.
Context processContext();

// Dispatches on the arguments (argv[0] is the program). Never throws.
void run(int argc, const char* const* argv, const Context& context);

}  // namespace vesk::HookTool
