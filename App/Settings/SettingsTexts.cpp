/*
 * Turns settings state into the texts and tones the tabs show, and checks what is typed into the
 * sign-in fields. The functions keep no state of their own; the time and locale come in as
 * arguments. Where several conditions hold at once, the order of the tests decides which one the
 * user sees.
 */
#include "App/Settings/SettingsTexts.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk::SettingsTexts {

std::optional<Line> syncStatus(bool isAvailable, bool isEnabled, const std::optional<Date>& lastSynced,
                               const std::optional<std::string>& lastError, Date now, std::string_view locale) {
  // Without a usable folder, an old error or sync time is not shown. An error shows even while
  // sync is off; the sync time needs it on.
  if (!isAvailable) return Line{localized("No sync folder is set up for this computer."), Tone::note};
  if (lastError) return Line{*lastError, Tone::error};
  if (isEnabled && lastSynced)
    return Line{LocaleFormat::fill(localized("Last synced %@"), {LocaleFormat::relativeNamed(*lastSynced, now, locale)}),
                Tone::note};
  return std::nullopt;
}

Line updateStatus(UpdateDecision::Kind decision, const std::string& offeredVersion,
                  const std::optional<Date>& lastCheck, const std::optional<std::string>& checkError, Date now,
                  std::string_view locale) {
  using Decision = UpdateDecision::Kind;
  // A failed check takes precedence over any offered version, even a required one.
  if (checkError) return {*checkError, Tone::error};
  if (decision == Decision::available)
    return {LocaleFormat::fill(localized("Version %@ is available"), {offeredVersion}), Tone::accent};
  if (decision == Decision::required)
    return {LocaleFormat::fill(localized("Version %@ is required"), {offeredVersion}), Tone::error};
  if (!lastCheck) return {localized("Checks automatically every hour"), Tone::note};
  return {LocaleFormat::fill(localized("Up to date · checked %@"), {LocaleFormat::relativeNamed(*lastCheck, now, locale)}),
          Tone::note};
}

std::string versionText(const std::string& version, long long build) {
  return version + " (" + std::to_string(build) + ")";
}

std::string metricRow(SystemMetric metric, bool isAvailable) {
  const std::string name = localized(displayName(metric));
  return isAvailable ? name : name + " \u2014 " + localized("not available on this computer");
}

std::string accountEmail(const std::string& email, const std::string& hiddenDomain) {
  const std::string suffix = "@" + hiddenDomain;
  if (!hiddenDomain.empty() && email.size() >= suffix.size() && email.ends_with(suffix)) return localized("Hidden by Apple");
  return email;
}

std::string planName(const std::string& plan) {
  std::string out = plan;
  bool wordStart = true;
  for (char& c : out) {
    // Only ASCII letters change case; the bytes of multi-byte UTF-8 characters pass through
    // untouched.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) c = wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                              : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Any other character ends the word start, digits included: "5X plan" becomes "5x Plan".
    wordStart = c == ' ' || c == '\t';
  }
  return out;
}

bool canRequestCode(std::string_view email) { return email.find('@') != std::string_view::npos; }

bool isCompleteCode(std::string_view code) {
  int numbers = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(code.data());
  const int32_t length = static_cast<int32_t>(code.size());
  for (int32_t at = 0; at < length;) {
    UChar32 c;
    // Moves `at` past a whole character; ill-formed bytes give a negative `c` and are skipped.
    U8_NEXT(bytes, at, length, c);
    if (c < 0) continue;
    const auto type = u_charType(c);
    // Digits of any script count, and other characters are ignored rather than rejected, so "123
    // 456" is complete.
    if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) ++numbers;
  }
  return numbers == 6;
}

std::string_view shortLabel(SystemMetric metric) {
  switch (metric) {
    case SystemMetric::cpu: return "CPU";
    case SystemMetric::gpu: return "GPU";
    case SystemMetric::memory: return "RAM";
    case SystemMetric::disk: return "SSD";
    case SystemMetric::network: return "NET";
    case SystemMetric::temperature: return "TEMP";
  }
  return "";
}

}  // namespace vesk::SettingsTexts
