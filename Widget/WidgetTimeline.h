#pragma once
#include <variant>
#include <vector>

#include "Widget/SessionsEntry.h"
#include "Widget/Timeline.h"
#include "Widget/UsageEntry.h"
#include "Widget/WebsitesEntry.h"

namespace vesk {

// A timeline of any widget kind, with the one shared flag every widget reads when it draws.
struct WidgetTimeline {
  std::variant<Timeline<UsageEntry>, Timeline<SessionsEntry>, Timeline<WebsitesEntry>> timeline;
  bool updateRequired = false;  // the app requires an update: every widget shows the placeholder

  std::vector<Dates::Date> dates() const;
  ReloadPolicy policy() const;
};

}  // namespace vesk
