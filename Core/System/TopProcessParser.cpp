/*
 * Turns the text of system tools, or two samples of per-process counters, into a ranked list of
 * process rows. The text parsers cut the input into lines and fields that are views into the
 * caller's text, and copy a name only when a row is built. A line or process whose values cannot
 * be used is skipped while the rest still count. Functions that divide by an interval first return
 * an empty list unless it is positive, which also stops NaN. The collected rows then go through
 * one shared sort and cut.
 */
#include "Core/System/TopProcessParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace vesk::TopProcessParser {
namespace {

// Empty lines are dropped, so an index into the result counts non-empty lines only. The views
// point into `text`, which must outlive them. With a final newline the last round finds nothing to
// add and moves `start` past the end, which stops the loop.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// Cuts at single spaces, skipping empty pieces, at most twice; the third part is the rest of
// the line from the character after the second cut, unchanged.
std::optional<std::array<std::string_view, 3>> splitThree(std::string_view line) {
  std::array<std::string_view, 3> parts;
  std::size_t found = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size() && found < 2; ++i) {
    if (line[i] != ' ') continue;
    if (i > start) parts[found++] = line.substr(start, i - start);
    start = i + 1;
  }
  // A third part is required: "12 3.0" has no second cut, and "12 3.0 " has nothing after it, so
  // both give none. "  501  2.5 My App" gives "501", "2.5" and "My App", the space in the name
  // kept.
  if (found < 2 || start >= line.size()) return std::nullopt;
  parts[2] = line.substr(start);
  return parts;
}

// from_chars takes no leading plus, so one is removed first; "++5" is refused. The whole text must
// be used up, so "1.5x" gives none, and so does "2,5", because from_chars ignores the locale.
std::optional<double> number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Same rules as number(), for whole numbers; a value outside 32 bits is an error in from_chars and
// gives none instead of a wrapped id.
std::optional<std::int32_t> processId(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trimmed(std::string_view text, std::string_view characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

}  // namespace

void rank(std::vector<ProcessUsage>& rows, bool withSecondary, std::size_t limit) {
  // An absent secondary value counts as 0, so such a row is ranked by its value alone.
  auto key = [withSecondary](const ProcessUsage& row) {
    return withSecondary ? row.value + row.secondary.value_or(0) : row.value;
  };
  // Stability keeps rows of equal weight in input order; for the map-based callers that is
  // ascending process id, so ties do not swap places between refreshes.
  std::stable_sort(rows.begin(), rows.end(),
                   [&key](const ProcessUsage& a, const ProcessUsage& b) { return key(a) > key(b); });
  if (rows.size() > limit) rows.resize(limit);
}

std::vector<ProcessUsage> cpu(std::string_view psOutput, std::size_t limit) {
  const auto all = lines(psOutput);
  std::vector<ProcessUsage> rows;
  // Starts at 1 because the first non-empty line holds the column titles.
  for (std::size_t i = 1; i < all.size(); ++i) {
    const auto parts = splitThree(all[i]);
    if (!parts) continue;
    const auto pid = processId((*parts)[0]);
    const auto share = number((*parts)[1]);
    if (!pid || !share) continue;
    rows.push_back({*pid, std::string((*parts)[2]), *share, std::nullopt});
  }
  rank(rows, false, limit);
  return rows;
}

std::optional<double> parseSize(std::string_view text) {
  // Strips the signs from both ends, so "1.5M+" becomes "1.5M" and then 1.5 * 1048576 = 1572864
  // bytes.
  text = trimmed(text, "+-");
  if (!text.empty()) {
    if (const auto n = number(text.substr(0, text.size() - 1))) {
      switch (text.back()) {
        case 'B': return *n;
        case 'K': return *n * 1024.0;
        case 'M': return *n * 1048576.0;
        case 'G': return *n * 1073741824.0;
        case 'T': return *n * 1099511627776.0;
        default: return std::nullopt;
      }
    }
  }
  return number(text);
}

std::vector<ProcessUsage> memory(std::string_view topOutput, std::size_t limit) {
  const auto all = lines(topOutput);
  // Lines before the column titles are a summary of the whole machine and must not be read as
  // processes; without a title line there are no rows.
  const auto header = std::find_if(all.begin(), all.end(), [](std::string_view line) { return line.starts_with("PID"); });
  std::vector<ProcessUsage> rows;
  if (header == all.end()) return rows;
  for (auto it = header + 1; it != all.end(); ++it) {
    const auto parts = splitThree(*it);
    if (!parts) continue;
    const auto pid = processId((*parts)[0]);
    if (!pid) continue;
    const auto bytes = parseSize((*parts)[1]);
    if (!bytes) continue;
    // splitThree leaves the rest of the line unchanged, so the padding around the command is
    // removed here.
    rows.push_back({*pid, std::string(trimmed((*parts)[2], kWhiteSpace)), *bytes, std::nullopt});
  }
  rank(rows, false, limit);
  return rows;
}

std::vector<ProcessUsage> network(std::string_view nettopOutput, double interval, std::size_t limit) {
  std::vector<ProcessUsage> rows;
  if (!(interval > 0)) return rows;
  const auto all = lines(nettopOutput);
  auto header = all.rend();
  // Searches backwards because the output can hold several samples, each under its own title line
  // starting with a comma; only the rows of the last sample are used.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->starts_with(",")) {
      header = it;
      break;
    }
  }
  if (header == all.rend()) return rows;
  // base() of a reverse iterator points one element further on, which here is the first row after
  // the title line.
  for (auto it = header.base(); it != all.end(); ++it) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
      const auto comma = it->find(',', start);
      fields.push_back(it->substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (fields.size() < 3) continue;
    // The first field is the name, a dot and the process id. The last dot separates them, since
    // names may hold dots: "my.tool.123" gives "my.tool" and 123.
    const auto dot = fields[0].rfind('.');
    if (dot == std::string_view::npos) continue;
    const auto pidText = fields[0].substr(dot + 1);
    const auto pid = pidText.empty() ? std::nullopt : processId(pidText);
    const auto in = number(fields[1]);
    const auto out = number(fields[2]);
    // Processes that moved no bytes are left out.
    if (!pid || !in || !out || !(*in + *out > 0)) continue;
    rows.push_back({*pid, std::string(fields[0].substr(0, dot)), *in / interval, *out / interval});
  }
  rank(rows, true, limit);
  return rows;
}

std::vector<ProcessUsage> gpu(const std::map<std::int32_t, std::uint64_t>& previous,
                              const std::map<std::int32_t, NamedTime>& current, double interval,
                              std::size_t limit) {
  std::vector<ProcessUsage> rows;
  if (!(interval > 0)) return rows;
  for (const auto& [pid, sample] : current) {
    const auto before = previous.find(pid);
    // A process missing from the earlier sample has no baseline. A counter that went down would
    // wrap in the unsigned subtraction below and give a huge share.
    if (before == previous.end() || sample.nanoseconds < before->second) continue;
    // 1.5e9 ns of graphics time in a 2 s interval is 1.5e9 / 2e9 * 100 = 75 percent.
    const double percent = static_cast<double>(sample.nanoseconds - before->second) / (interval * 1e9) * 100.0;
    if (percent > 0.05) rows.push_back({pid, sample.name, percent, std::nullopt});
  }
  rank(rows, false, limit);
  return rows;
}

std::vector<ProcessUsage> diskIO(const std::map<std::int32_t, IOCounters>& previous,
                                 const std::map<std::int32_t, NamedIO>& current, double interval,
                                 std::size_t limit) {
  std::vector<ProcessUsage> rows;
  if (!(interval > 0)) return rows;
  for (const auto& [pid, sample] : current) {
    const auto before = previous.find(pid);
    // Both counters must have held or grown; if either went down, the whole row is dropped, not
    // just that direction.
    if (before == previous.end() || sample.read < before->second.read || sample.written < before->second.written) continue;
    const double readRate = static_cast<double>(sample.read - before->second.read) / interval;
    const double writeRate = static_cast<double>(sample.written - before->second.written) / interval;
    if (readRate + writeRate > 0) rows.push_back({pid, sample.name, readRate, writeRate});
  }
  rank(rows, true, limit);
  return rows;
}

}  // namespace vesk::TopProcessParser
