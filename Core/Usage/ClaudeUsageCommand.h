#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Usage/ClaudeLimits.h"
#include "Platform/Dates.h"

// Claude Code's own /usage command, run non-interactively, and the reading of its answer.
namespace vesk::ClaudeUsageCommand {

// The arguments passed to `claude` (12 items, one of them empty).
const std::vector<std::string>& arguments();

// Why an answer gave no limits.
enum class Failure {
  unreadable,        // not the JSON envelope, or a member of the wrong type
  notALocalCommand,  // the answer did not come from Claude Code's local usage command
  noLimits,          // an error, no text, or no recognisable limit line (signed out)
};

struct FailureError : std::exception {
  explicit FailureError(Failure failureKind) : failure(failureKind) {}
  const char* what() const noexcept override;
  Failure failure;
};

// The limits in the command's standard output; throws FailureError.
ClaudeLimits limits(std::string_view output, Dates::Date now);

// The limits in the answer text: "Current session: 12% used · resets 3pm (Europe/Paris)",
// "Current week (all models): …", "Current week (Sonnet only): …"; none without any.
std::optional<ClaudeLimits> limitsInText(std::string_view text, Dates::Date now);

// The next time a reset phrase ("3pm", "9:30am", "21:00", "Oct 9 at 9am") names in the IANA
// time zone `timeZone`, seen from `now`; none when the phrase or zone is not understood.
std::optional<Dates::Date> resetDate(std::string_view phrase, std::string_view timeZone, Dates::Date now);

// "Sonnet only" → "sonnet", "Opus 4.1 only" → "opus_4_1".
std::string modelKey(std::string_view label);

}  // namespace vesk::ClaudeUsageCommand
