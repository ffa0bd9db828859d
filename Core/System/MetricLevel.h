#pragma once

namespace vesk {

// Severity shared by the menu-bar items, the detail views and the usage views.
enum class MetricLevel { normal, warning, critical };

// The level of a used fraction (1 = full): below 0.7 normal (zero and negative values
// included), below 0.9 warning, else critical (values above 1 included).
MetricLevel fractionLevel(double fraction);

}  // namespace vesk
