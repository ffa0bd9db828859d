/*
 * Reads the service's JSON strictly and turns members into dates, UUIDs, URLs and lists of text.
 * document() parses the whole body; the member readers then take one key, get its value through
 * JsonFields and check its form, throwing a DecodeError when it does not fit. Date texts pass
 * through parseDate() to parseForm(), which checks every position before it does any calendar
 * arithmetic.
 */
#include "App/Cloud/CloudDecoder.h"

#include <charconv>

#include "Platform/JsonParse.h"
#include "Platform/Url.h"

namespace vesk::CloudDecoder {
namespace {

// Reads `count` decimal digits at `at`; none for anything else.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  // Tested before any character is read, so callers may ask for positions past the end of a short
  // text and get none.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// 2024 and 2000 are leap years, 1900 is not.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must already be known to lie in 1 to 12.
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// One of the two internet date-time forms.
std::optional<Date> parseForm(std::string_view text, bool fractional) {
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The seconds were read at 17 and 18, so the text has at least 19 characters and these positions
  // exist.
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
  // The month is checked before daysIn() uses it. A leap second, written as 60, is refused.
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysIn(*year, *month) || *hour > 23 || *minute > 59 ||
      *second > 59)
    return std::nullopt;
  std::size_t at = 19;
  std::chrono::nanoseconds fraction{0};
  if (fractional) {
    if (at >= text.size() || text[at] != '.') return std::nullopt;
    const std::size_t start = ++at;
    // Each digit counts a tenth of the one before: ".25" adds 200,000,000 and then 50,000,000
    // nanoseconds. After nine digits the scale is 0, so further digits are accepted but add
    // nothing.
    long long scale = 1'000'000'000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      scale /= 10;
      fraction += std::chrono::nanoseconds((text[at] - '0') * scale);
      ++at;
    }
    if (at == start) return std::nullopt;
  }
  std::chrono::minutes offset{0};
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    // The minutes are read up to at + 5, so once they are found the colon at at + 3 is within the
    // text too.
    const auto hours = digits(text, at + 1, 2), minutes = digits(text, at + 4, 2);
    if (!hours || !minutes || text[at + 3] != ':' || *hours > 23 || *minutes > 59) return std::nullopt;
    // "+02:00" gives 120 minutes, which are subtracted below: 10:15 at +02:00 is 08:15 UTC.
    offset = std::chrono::minutes(*hours * 60 + *minutes) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  // Text after the zone makes the whole date unreadable.
  if (at != text.size()) return std::nullopt;
  using namespace std::chrono;
  const sys_days days = year_month_day{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                       std::chrono::day(static_cast<unsigned>(*day))};
  const auto local = days + hours(*hour) + minutes(*minute) + seconds(*second) + fraction;
  return time_point_cast<Date::duration>(local - offset);
}

}  // namespace

nlohmann::json document(std::string_view body) {
  auto value = JsonParse::parse(body);
  if (!value) throw JsonFields::DecodeError("the answer is not valid JSON");
  return std::move(*value);
}

std::optional<Date> parseDate(std::string_view text) {
  // No text fits both forms, as position 19 holds either a dot or the zone.
  if (auto date = parseForm(text, true)) return date;
  return parseForm(text, false);
}

Date date(const Object& object, std::string_view key) {
  const std::string text = JsonFields::string(object, key);
  if (auto value = parseDate(text)) return *value;
  throw JsonFields::DecodeError("Unreadable date " + text);
}

std::optional<Date> optionalDate(const Object& object, std::string_view key) {
  if (!JsonFields::member(JsonFields::object(object), key)) return std::nullopt;
  // Only an absent member gives none; a present one that is no readable date throws.
  return date(object, key);
}

Uuid uuid(const Object& object, std::string_view key) {
  if (auto value = Uuid::parse(JsonFields::string(object, key))) return *value;
  throw JsonFields::DecodeError(std::string(key) + " is not a UUID");
}

std::string url(const Object& object, std::string_view key) {
  std::string text = JsonFields::string(object, key);
  if (!Url::parse(text)) throw JsonFields::DecodeError(std::string(key) + " is not a URL");
  return text;
}

std::vector<std::string> strings(const Object& object, std::string_view key) {
  std::vector<std::string> list;
  for (const auto& element : JsonFields::array(object, key)) {
    // One element of another type fails the whole list; it is not skipped.
    if (!element.is_string()) throw JsonFields::DecodeError(std::string(key) + " holds a value that is not text");
    list.push_back(element.get<std::string>());
  }
  return list;
}

}  // namespace vesk::CloudDecoder
