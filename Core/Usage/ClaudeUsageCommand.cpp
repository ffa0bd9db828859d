/*
 * Supplies the arguments for Claude Code's usage command and turns its printed answer into limits.
 * The JSON envelope is checked first; its result text is then split into lines, and those matching
 * the limit pattern become windows. Reset phrases are resolved to dates in their named time zone,
 * and model labels are reduced to keys. ICU does the text and calendar work. The caller passes the
 * current time, which serves both as the capture time and as the reference for reset phrases.
 */
#include "Core/Usage/ClaudeUsageCommand.h"

#include <unicode/brkiter.h>
#include <unicode/gregocal.h>
#include <unicode/regex.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "Core/Text/TextCase.h"
#include "Platform/JsonFields.h"
#include "Platform/JsonParse.h"

namespace vesk::ClaudeUsageCommand {
namespace {

constexpr double kDaySeconds = 86400;

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Patterns are compiled once and shared read-only; each call makes its own matcher.
std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  // A pattern that does not compile is a programming error, hence logic_error rather than an empty
  // result.
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(unicode(pattern), 0, parseError, status));
  if (U_FAILURE(status)) throw std::logic_error(std::string("bad pattern ") + pattern);
  return compiled;
}

// Groups in order: the kind, the label in parentheses, the percentage, the reset phrase and the
// zone. The kind includes the label, so "Current week (Sonnet only): 12% used" gives "week (Sonnet
// only)", "Sonnet only" and "12", with the last two groups empty.
const icu::RegexPattern& linePattern() {
  static const auto pattern =
      compile("Current (session|week(?: \\((.+?)\\))?): (\\d+(?:\\.\\d+)?)% used(?: \u00B7 resets (.+?) \\(([^)]+)\\))?");
  return *pattern;
}

// Groups in order: month, day, hour, minutes and am/pm. Only the hour is required; month and day
// appear together or not at all.
const icu::RegexPattern& resetPattern() {
  static const auto pattern =
      compile("(?:([A-Za-z]{3}) (\\d{1,2}) at )?(\\d{1,2})(?::(\\d{2}))?\\s?([aApP][mM])?");
  return *pattern;
}

// Anchored at the end, so "only" elsewhere in a label stays. It expects lower-case text.
const icu::RegexPattern& onlySuffixPattern() {
  static const auto pattern = compile("\\s+only$");
  return *pattern;
}

// Matches the whole text; the groups of a match, none for a group that took no part.
std::optional<std::vector<std::optional<std::string>>> wholeMatch(const icu::RegexPattern& pattern,
                                                                   const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status) || !matcher->matches(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::optional<std::string>> groups;
  for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
    // ICU reports start -1 for a group that took no part, which keeps it apart from a group that
    // matched empty text.
    if (matcher->start(group, status) < 0) {
      groups.emplace_back();
    } else {
      groups.emplace_back(utf8(matcher->group(group, status)));
    }
  }
  return groups;
}

// ASCII digits only, as a number reader of the answer would take them.
template <class T>
std::optional<T> number(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  T value{};
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // ICU's \d also matches digits of other scripts. from_chars stops at them, so the number must
  // use up the whole text to count.
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

std::vector<icu::UnicodeString> splitLines(const icu::UnicodeString& text) {
  std::vector<icu::UnicodeString> lines;
  int32_t start = 0;
  auto isBreak = [](char16_t c) {
    return c == 0x0A || c == 0x0D || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
  };
  // Runs one step past the last character, so a final line without a line break is still
  // collected. Empty lines are dropped.
  for (int32_t i = 0; i <= text.length(); ++i) {
    if (i < text.length() && !isBreak(text.charAt(i))) continue;
    if (i > start) lines.emplace_back(text, start, i - start);
    // CR followed by LF counts as one break.
    if (i + 1 < text.length() && text.charAt(i) == 0x0D && text.charAt(i + 1) == 0x0A) ++i;
    start = i + 1;
  }
  return lines;
}

// Spaces, tabs and the other space separators at both ends.
icu::UnicodeString trimmed(const icu::UnicodeString& line) {
  // Both ends move by whole code points, so a surrogate pair is not split.
  int32_t start = 0, end = line.length();
  while (start < end && u_isblank(line.char32At(start))) start = line.moveIndex32(start, 1);
  while (end > start && u_isblank(line.char32At(line.moveIndex32(end, -1)))) end = line.moveIndex32(end, -1);
  return icu::UnicodeString(line, start, end - start);
}

// ICU counts time in milliseconds, Dates in seconds.
UDate udate(Dates::Date date) { return Dates::secondsSince1970(date) * 1000.0; }

std::optional<Dates::Date> date(icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  UDate composed = calendar.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return Dates::fromSecondsSince1970(composed / 1000.0);
}

std::optional<Dates::Date> adding(icu::Calendar& calendar, UCalendarDateFields field) {
  UErrorCode status = U_ZERO_ERROR;
  calendar.add(field, 1, status);
  return U_FAILURE(status) ? std::nullopt : date(calendar);
}

}  // namespace

const char* FailureError::what() const noexcept {
  switch (failure) {
    case Failure::unreadable: return "unreadable usage answer";
    case Failure::notALocalCommand: return "usage is not a local command";
    case Failure::noLimits: return "no limits in the usage answer";
  }
  return "usage answer failure";
}

const std::vector<std::string>& arguments() {
  static const std::vector<std::string> list{"-p", "/usage", "--output-format", "json", "--no-session-persistence",
                                             "--setting-sources", "", "--strict-mcp-config", "--mcp-config",
                                             R"({"mcpServers":{}})", "--max-turns", "1"};
  return list;
}

ClaudeLimits limits(std::string_view output, Dates::Date now) {
  std::optional<std::string> result, localCommand;
  bool isError = false;
  // Any failure to parse the envelope or to read a member of the expected type ends as unreadable.
  try {
    auto envelope = JsonParse::parseOrThrow(output);
    JsonFields::object(envelope, "output");
    result = JsonFields::optionalString(envelope, "result");
    isError = JsonFields::optionalBoolean(envelope, "is_error").value_or(false);
    localCommand = JsonFields::optionalString(envelope, "local_command");
  } catch (const std::exception&) {
    throw FailureError(Failure::unreadable);
  }
  // A missing member also differs from "usage" and is refused. This test precedes the error flag,
  // so an answer failing both reports notALocalCommand.
  if (localCommand != "usage") throw FailureError(Failure::notALocalCommand);
  if (isError || !result) throw FailureError(Failure::noLimits);
  auto found = limitsInText(*result, now);
  if (!found) throw FailureError(Failure::noLimits);
  return *found;
}

std::optional<ClaudeLimits> limitsInText(std::string_view text, Dates::Date now) {
  ClaudeLimits limits{.capturedAt = now};
  std::map<std::string, ClaudeLimits::Window> models;
  for (const auto& line : splitLines(unicode(text))) {
    auto groups = wholeMatch(linePattern(), trimmed(line));
    if (!groups) continue;
    // The names refer to entries of groups, which must outlive them. All five entries exist even
    // when optional parts of the line are missing.
    const auto& [kind, model, percent, phrase, zone] =
        std::tie((*groups)[0], (*groups)[1], (*groups)[2], (*groups)[3], (*groups)[4]);
    auto used = number<double>(percent);
    if (!used) continue;
    // Clamping keeps the range promised for usedPercent: "104% used" is stored as 100.
    ClaudeLimits::Window window{std::clamp(*used, 0.0, 100.0), std::nullopt};
    // If the phrase or zone is not understood, the window keeps its percentage and just lacks a
    // reset time.
    if (phrase && zone) window.resetsAt = resetDate(*phrase, *zone, now);
    if (kind == "session") {
      limits.fiveHour = window;
    } else if (model && *model != "all models") {
      // When two labels reduce to the same key, the later line wins.
      models.insert_or_assign(modelKey(*model), window);
    } else {
      // Takes both "week" without a label and "week (all models)".
      limits.sevenDay = window;
    }
  }
  if (!limits.fiveHour && !limits.sevenDay && models.empty()) return std::nullopt;
  if (!models.empty()) limits.models = std::move(models);
  return limits;
}

std::optional<Dates::Date> resetDate(std::string_view phrase, std::string_view timeZone, Dates::Date now) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(timeZone)));
  icu::UnicodeString id;
  // For an unknown name ICU returns a substitute zone that behaves like GMT, not null. Without
  // this check the reset time would be silently wrong.
  if (!zone || zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
  auto groups = wholeMatch(resetPattern(), unicode(phrase));
  if (!groups) return std::nullopt;
  const auto& [month, day, hourText, minuteText, meridiem] =
      std::tie((*groups)[0], (*groups)[1], (*groups)[2], (*groups)[3], (*groups)[4]);
  auto hour = number<int>(hourText);
  if (!hour) return std::nullopt;
  // The remainder handles twelve o'clock: 12am gives 0, 12pm gives 0 + 12 = 12 and 3pm gives 3 +
  // 12 = 15. Without am/pm the hour stands as written, such as 21.
  if (meridiem) *hour = *hour % 12 + (TextCase::lowercased(*meridiem) == "pm" ? 12 : 0);
  int minute = number<int>(minuteText).value_or(0);

  UErrorCode status = U_ZERO_ERROR;
  // The calendar takes ownership of the zone, hence release().
  icu::GregorianCalendar calendar(zone.release(), status);
  if (U_FAILURE(status)) return std::nullopt;
  calendar.setTime(udate(now), status);
  // Today's date is taken in the named zone. At 23:30 UTC on 8 October it is already 9 October in
  // Paris, so "3pm" there means the 9th.
  int year = calendar.get(UCAL_YEAR, status), monthIndex = calendar.get(UCAL_MONTH, status),
      dayOfMonth = calendar.get(UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;

  auto dayNumber = number<int>(day);
  if (month && dayNumber) {
    static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    auto position = std::find(std::begin(names), std::end(names), TextCase::lowercased(*month));
    if (position == std::end(names)) return std::nullopt;
    // Clearing removes the leftover seconds and milliseconds of now; the year has to be read
    // before this.
    calendar.clear();
    // The index in names is zero-based, as ICU months are: "oct" gives 9.
    calendar.set(year, static_cast<int32_t>(position - std::begin(names)), *dayNumber, *hour, minute, 0);
    auto composed = date(calendar);
    if (!composed) return std::nullopt;
    // The phrase names no year. On 30 December, "Jan 2 at 9am" first falls in the January almost a
    // year back and is moved on by one year. A time at most one day past is returned unchanged.
    if (Dates::secondsSince1970(*composed) < Dates::secondsSince1970(now) - kDaySeconds) return adding(calendar, UCAL_YEAR);
    return composed;
  }
  calendar.clear();
  calendar.set(year, monthIndex, dayOfMonth, *hour, minute, 0);
  auto composed = date(calendar);
  if (!composed) return std::nullopt;
  // A time already past today means tomorrow: at 16:00, "3pm" gives 15:00 the next day. Adding a
  // calendar day rather than 24 hours keeps the clock time when daylight saving changes.
  if (*composed < now) return adding(calendar, UCAL_DATE);
  return composed;
}

std::string modelKey(std::string_view label) {
  UErrorCode status = U_ZERO_ERROR;
  // Lower-casing comes first so that the suffix pattern also finds "Only".
  auto lower = unicode(TextCase::lowercased(label));
  std::unique_ptr<icu::RegexMatcher> matcher(onlySuffixPattern().matcher(lower, status));
  if (U_SUCCESS(status)) lower = matcher->replaceAll(icu::UnicodeString(), status);
  // One "_" per character that is not a single ASCII letter or digit; a character made of
  // several code points counts as one.
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::string key;
  // The status carries over from the suffix step, so a failure in either ICU step yields an empty
  // key before the iterator is used.
  if (U_FAILURE(status)) return key;
  characters->setText(lower);
  for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
       start = end, end = characters->next()) {
    char16_t c = lower.charAt(start);
    // A length of one UTF-16 unit rules out combined characters: "e" followed by a combining
    // accent becomes a single "_", not "e_".
    bool asciiAlphanumeric = end - start == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    key.push_back(asciiAlphanumeric ? static_cast<char>(c) : '_');
  }
  return key;
}

}  // namespace vesk::ClaudeUsageCommand
