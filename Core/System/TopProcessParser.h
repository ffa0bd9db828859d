#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/ProcessUsage.h"

namespace vesk {

// Turns the text of `ps`, `top` and `nettop`, or two samples of per-process counters, into a
// list of ProcessUsage sorted heaviest first and cut to `limit` rows. Pure; input that cannot
// be used yields fewer rows, never an error.
namespace TopProcessParser {

struct NamedTime {
  std::string name;
  std::uint64_t nanoseconds = 0;
};
struct IOCounters {
  std::uint64_t read = 0;
  std::uint64_t written = 0;
};
struct NamedIO {
  std::string name;
  std::uint64_t read = 0;
  std::uint64_t written = 0;
};

// `ps -Aceo pid,pcpu,comm -r`: value = processor share in percent.
std::vector<ProcessUsage> cpu(std::string_view psOutput, std::size_t limit);
// `top -l 1 -o mem -n 8 -stats pid,mem,command`: value = bytes.
std::vector<ProcessUsage> memory(std::string_view topOutput, std::size_t limit);
// `nettop -P -x -d -L 2 -s 2 -J bytes_in,bytes_out`: value = bytes in/s, secondary = bytes out/s.
std::vector<ProcessUsage> network(std::string_view nettopOutput, double interval, std::size_t limit);
// Graphics time per process between two samples, in percent of the interval (not capped).
std::vector<ProcessUsage> gpu(const std::map<std::int32_t, std::uint64_t>& previous,
                              const std::map<std::int32_t, NamedTime>& current, double interval,
                              std::size_t limit);
// Disk bytes per process between two samples: value = read/s, secondary = written/s.
std::vector<ProcessUsage> diskIO(const std::map<std::int32_t, IOCounters>& previous,
                                 const std::map<std::int32_t, NamedIO>& current, double interval,
                                 std::size_t limit);

// One size text of top's memory column ("512B", "12K", "1.5M+"); none when unreadable.
std::optional<double> parseSize(std::string_view text);

// Stable descending sort by value (+ secondary when `withSecondary`), cut to `limit`.
void rank(std::vector<ProcessUsage>& rows, bool withSecondary, std::size_t limit);

}  // namespace TopProcessParser
}  // namespace vesk
