#pragma once
// The load average, printed beside every figure of a side-by-side benchmark.
#include <stdlib.h>

#include <cstdio>

namespace vesk::bench {

inline void printLoad(const char* when) {
  double load[3] = {};
  if (::getloadavg(load, 3) == 3) std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

}  // namespace vesk::bench
