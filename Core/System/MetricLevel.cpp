/*
 * Grades a used fraction; NaN fails both comparisons and counts as critical.
 */
#include "Core/System/MetricLevel.h"

namespace vesk {

MetricLevel fractionLevel(double fraction) {
  if (fraction < 0.7) return MetricLevel::normal;
  if (fraction < 0.9) return MetricLevel::warning;
  return MetricLevel::critical;
}

}  // namespace vesk
