#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Updates/UpdateDecision.h"
#include "Core/System/SystemMetric.h"

namespace vesk {

// The texts of the settings tabs that depend on state, as pure functions the tabs draw and
// tests check without a display. English source texts, looked up in the string table.
namespace SettingsTexts {

using Date = std::chrono::system_clock::time_point;

enum class Tone { note, error, accent, plain };
struct Line {
  std::string text;
  Tone tone = Tone::note;
  bool operator==(const Line&) const = default;
};

// The status under the sync switch; none when there is nothing to say.
std::optional<Line> syncStatus(bool isAvailable, bool isEnabled, const std::optional<Date>& lastSynced,
                               const std::optional<std::string>& lastError, Date now, std::string_view locale);
// The status beside the update button.
Line updateStatus(UpdateDecision::Kind decision, const std::string& offeredVersion,
                  const std::optional<Date>& lastCheck, const std::optional<std::string>& checkError, Date now,
                  std::string_view locale);
// "2.1 (40)".
std::string versionText(const std::string& version, long long build);
// A metric's row in the panel tab: its name, and beside it a note when this computer has no
// source for it (its item is not drawn, the choice is kept).
std::string metricRow(SystemMetric metric, bool isAvailable);

// The account's address, or "Hidden by Apple" for the service's stand-in addresses.
std::string accountEmail(const std::string& email, const std::string& hiddenDomain);
// Each word with its first letter upper-case and the rest lower-case.
std::string planName(const std::string& plan);
// "Send code" needs an "@"; "Sign in" exactly six characters that Unicode counts as numbers.
bool canRequestCode(std::string_view email);
bool isCompleteCode(std::string_view code);

// "CPU", "GPU", "RAM", "SSD", "NET", "TEMP".
std::string_view shortLabel(SystemMetric metric);

}  // namespace SettingsTexts

}  // namespace vesk
