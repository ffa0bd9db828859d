#pragma once
// How many rounds a side-by-side benchmark runs: its first argument when that is a number, else
// `fallback`. scripts/run-bench.sh hands every benchmark Google Benchmark's flags, which are not.
#include <algorithm>
#include <cstdlib>

namespace vesk::bench {

inline int rounds(int argc, char** argv, int fallback = 5) {
  if (argc < 2) return fallback;
  char* end = nullptr;
  const long value = std::strtol(argv[1], &end, 10);
  return end != argv[1] && *end == '\0' ? static_cast<int>(std::clamp(value, 1L, 1000L)) : fallback;
}

}  // namespace vesk::bench
