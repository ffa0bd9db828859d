/*
 * Converts time points to and from seconds since 1970 or 2001, and prints and parses ISO 8601
 * text. The numeric functions share one pair of helpers that differ only in the epoch offset. Text
 * is handled in UTC whatever the local time zone, and the parser ends in the same conversion from
 * seconds since 1970.
 */
#include "Platform/Dates.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vesk::Dates {
using namespace std::chrono;

namespace {
// Whole seconds and the nanoseconds beyond them are converted apart, so a date with a
// fraction survives the trip through a double (a count of nanoseconds does not fit one).
double secondsSince(Date date, long long epochOffset) {
  auto since = date.time_since_epoch();
  // floor rounds down before 1970 too, so the fraction is never negative: -0.25 s splits into -1
  // and 750000000 ns.
  auto whole = floor<seconds>(since);
  auto fraction = duration_cast<nanoseconds>(since - whole).count();
  return static_cast<double>(whole.count() - epochOffset) + static_cast<double>(fraction) / 1e9;
}

Date fromSeconds(double value, long long epochOffset) {
  // NaN, infinities and larger magnitudes give the 1970 epoch whatever the offset, so a caller
  // that must tell them from a real date has to check first.
  if (!std::isfinite(value) || std::fabs(value) > 9e9) return Date{};
  double whole = std::floor(value);
  // Rounding can yield a full 1000000000 ns; adding durations carries it into the seconds.
  auto fraction = nanoseconds(std::llround((value - whole) * 1e9));
  return Date{duration_cast<system_clock::duration>(seconds(static_cast<long long>(whole) + epochOffset) + fraction)};
}
}  // namespace

double secondsSince1970(Date date) { return secondsSince(date, 0); }
Date fromSecondsSince1970(double seconds) { return fromSeconds(seconds, 0); }
double secondsSince2001(Date date) { return secondsSince(date, static_cast<long long>(kEpoch2001Offset)); }
Date fromSecondsSince2001(double seconds) { return fromSeconds(seconds, static_cast<long long>(kEpoch2001Offset)); }

std::string iso8601(Date date, bool fractional) {
  // Rounded before splitting, so 31.9996 s prints as 32.000 and the milliseconds cannot reach
  // 1000.
  auto totalMs = round<milliseconds>(date.time_since_epoch()).count();
  // Division truncates toward zero, so negative values are shifted to round down: -1 ms gives
  // second -1 and 999 ms.
  auto secs = static_cast<std::time_t>(totalMs >= 0 ? totalMs / 1000 : (totalMs - 999) / 1000);
  int ms = static_cast<int>(totalMs - static_cast<long long>(secs) * 1000);
  std::tm parts{};
  gmtime_r(&secs, &parts);
  char text[64];
  if (fractional) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, ms);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  }
  return text;
}

namespace {
// Reads exactly `count` ASCII digits; `out` means something only when this returns true.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}
}  // namespace

std::optional<Date> parseIso8601(std::string_view text) {
  int year, month, day, hour, minute, second;
  // The first digits() checks its own bounds; the size test must come before the direct indexing
  // that follows it.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
      !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  // Second 60 admits a leap second, which timegm carries into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::size_t at = 19;
  double fraction = 0;
  if (at < text.size() && text[at] == '.') {
    double scale = 0.1;
    ++at;
    std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      fraction += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    // A dot needs at least one digit after it.
    if (at == start) return std::nullopt;
  }
  long offsetSeconds = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at] == '-' ? -1 : 1;
    int oh, om;
    if (!digits(text, at + 1, 2, oh)) return std::nullopt;
    std::size_t minuteAt = at + 3;
    if (minuteAt < text.size() && text[minuteAt] == ':') ++minuteAt;
    if (!digits(text, minuteAt, 2, om)) return std::nullopt;
    // The sign covers the minutes too: -05:30 is -(18000 + 1800) = -19800. It is subtracted below,
    // so 10:00-05:30 becomes 15:30 UTC.
    offsetSeconds = sign * (oh * 3600L + om * 60L);
    at = minuteAt + 2;
  } else {
    // A time without a zone is refused, as its instant would be ambiguous.
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // timegm reads the fields as UTC, where mktime would apply the local zone.
  std::time_t utc = timegm(&parts);
  return fromSecondsSince1970(static_cast<double>(utc - offsetSeconds) + fraction);
}

}  // namespace vesk::Dates
