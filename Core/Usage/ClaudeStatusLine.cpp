/*
 * Turns stored limits into the provider reading that the usage code works with. Session, week and
 * model windows go through the same conversion, which fixes their id, length and model name and
 * judges an elapsed reset against the caller's time. Limits that are absent produce no window.
 */
#include "Core/Usage/ClaudeStatusLine.h"

#include <algorithm>

#include "Core/Text/TextCase.h"

namespace vesk::ClaudeStatusLine {
namespace {

// Five hours are 5 × 60 = 300 minutes; a week is 7 × 24 × 60 = 10080.
constexpr std::int64_t kFiveHourMinutes = 300;
constexpr std::int64_t kWeekMinutes = 10080;

UsageWindow converted(const ClaudeLimits::Window& source, std::string id, std::int64_t minutes,
                      std::optional<std::string> model, Dates::Date now) {
  UsageWindow window{.id = std::move(id), .minutes = minutes, .model = std::move(model)};
  if (source.resetsAt && *source.resetsAt <= now) {
    window.usedPercent = 0;  // the window has started afresh since the capture
  } else {
    window.usedPercent = source.usedPercent;
    window.resetsAt = source.resetsAt;
  }
  return window;
}

}  // namespace

// Underscores stand for any replaced character, so the original label is not fully recovered:
// "opus_4_1" is spaced as "opus 4 1", without the dot.
std::string modelDisplayName(const std::string& key) {
  std::string spaced = key;
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  return TextCase::capitalizedWords(spaced);
}

ProviderReading reading(const ClaudeLimits& limits, Dates::Date now) {
  ProviderReading result;
  if (limits.fiveHour) {
    result.windows.push_back(converted(*limits.fiveHour, "claude-5h", kFiveHourMinutes, std::nullopt, now));
  }
  if (limits.sevenDay) {
    result.windows.push_back(converted(*limits.sevenDay, "claude-7d", kWeekMinutes, std::nullopt, now));
  }
  if (limits.models) {
    // std::map orders keys bytewise, which for ASCII keys is code-point order.
    for (const auto& [key, window] : *limits.models) {
      result.windows.push_back(converted(window, "claude-7d-" + key, kWeekMinutes, modelDisplayName(key), now));
    }
  }
  result.observedAt = limits.capturedAt;
  return result;
}

}  // namespace vesk::ClaudeStatusLine
