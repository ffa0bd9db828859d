#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Core/Usage/ClaudeLimits.h"
#include "Hook/HookTool.h"

namespace vesk {

namespace ClaudeStatusLine {

// What vesk-hook reads of Claude Code's status-line input.
struct Input {
  std::optional<ClaudeLimits> limits;
  std::optional<std::string> model;  // "model" → "display_name"
  bool operator==(const Input&) const = default;
};

// Never fails: anything unreadable is simply absent.
Input parse(std::string_view bytes, Dates::Date now);
// "Opus · 5h 13% · 7d 40%" (model windows are not shown); "" when there is nothing to show.
std::string summary(const Input& input);

}  // namespace ClaudeStatusLine

namespace StatusLineMode {

// One status-line refresh: store the limits, announce a change, then run the status line the
// user had before with the same input, or print our own summary.
void run(const HookTool::Context& context);

// Runs `command` with /bin/sh -c, feeding it `input`; its output goes to `output` (ours). Throws
// std::system_error when it cannot be started or fed.
void runPrevious(const std::string& command, std::string_view input, int output = 1);

}  // namespace StatusLineMode
}  // namespace vesk
