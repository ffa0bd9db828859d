#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "Widget/WidgetFamily.h"

namespace vesk {

// The widgets the host offers, in the order of the bundle.
enum class WidgetKind { aiLimits, aiSessions, websites };

inline constexpr WidgetKind kAllWidgetKinds[] = {WidgetKind::aiLimits, WidgetKind::aiSessions, WidgetKind::websites};

// "AILimitsWidget", "AISessionsWidget", "WebsitesWidget": the kinds the app's reload signals name.
std::string_view kindName(WidgetKind kind);
std::optional<WidgetKind> widgetKindFromName(std::string_view name);
std::string_view displayName(WidgetKind kind);  // "AI Limits", "AI Sessions", "Websites"
std::string_view description(WidgetKind kind);
// The families each widget supports, in order.
std::vector<WidgetFamily> supportedFamilies(WidgetKind kind);

}  // namespace vesk
