#pragma once
#include <optional>
#include <string>

#include "Widget/SelectProviderIntent.h"
#include "Widget/WidgetFamily.h"
#include "Widget/WidgetKind.h"

namespace vesk {

// Where a widget window sits on the desktop (its top-left corner, in desktop coordinates).
struct WidgetPosition {
  int x = 0;
  int y = 0;
  bool operator==(const WidgetPosition&) const = default;
};

// One widget the user placed on the desktop.
struct WidgetInstance {
  std::string id;  // unique within the host file
  WidgetKind kind = WidgetKind::aiLimits;
  WidgetFamily family = WidgetFamily::small;
  std::optional<WidgetPosition> position;  // none until the window was placed
  SelectProviderIntent configuration;      // used by sessions widgets
  bool operator==(const WidgetInstance&) const = default;
};

}  // namespace vesk
