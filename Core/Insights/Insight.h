#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Core/System/SystemMetric.h"

namespace vesk {

// One plain-language finding about the current sample, produced by the insight rules.
struct Insight {
  enum class Severity { info = 0, warning = 1, critical = 2 };

  std::string id;  // the rule that produced it; unique within one list
  SystemMetric metric = SystemMetric::cpu;
  Severity severity = Severity::info;
  std::string title;   // localised
  std::string detail;  // localised and formatted

  bool operator==(const Insight&) const = default;

  static std::optional<Severity> severityFromRaw(int raw);
};

inline bool operator<(Insight::Severity a, Insight::Severity b) {
  return static_cast<int>(a) < static_cast<int>(b);
}

}  // namespace vesk

template <>
struct std::hash<vesk::Insight> {
  size_t operator()(const vesk::Insight& insight) const;
};
