/*
 * Visits whichever timeline the variant holds, so callers get its dates, in entry order, and its
 * policy without knowing the widget kind.
 */
#include "Widget/WidgetTimeline.h"

namespace vesk {

std::vector<Dates::Date> WidgetTimeline::dates() const {
  return std::visit(
      [](const auto& t) {
        std::vector<Dates::Date> result;
        for (const auto& entry : t.entries) result.push_back(entry.date);
        return result;
      },
      timeline);
}

ReloadPolicy WidgetTimeline::policy() const {
  return std::visit([](const auto& t) { return t.policy; }, timeline);
}

}  // namespace vesk
