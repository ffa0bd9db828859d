/*
 * Maps each widget kind to its name, its display texts and its sizes. The lookup by name compares
 * against kindName(), so the two directions cannot drift apart.
 */
#include "Widget/WidgetKind.h"

#include "Platform/WidgetReload.h"

namespace vesk {

std::string_view kindName(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::aiLimits: return WidgetReload::kAILimitsWidget;
    case WidgetKind::aiSessions: return WidgetReload::kAISessionsWidget;
    case WidgetKind::websites: return WidgetReload::kWebsitesWidget;
  }
  // Reached only by a value outside the enum. The switch has no default case, which lets a
  // compiler warn when a new kind is not handled.
  return WidgetReload::kAILimitsWidget;
}

std::optional<WidgetKind> widgetKindFromName(std::string_view name) {
  // The match is exact, including case. A new kind must also join kAllWidgetKinds or its name is
  // not found.
  for (auto kind : kAllWidgetKinds)
    if (name == kindName(kind)) return kind;
  return std::nullopt;
}

std::string_view displayName(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::aiLimits: return "AI Limits";
    case WidgetKind::aiSessions: return "AI Sessions";
    case WidgetKind::websites: return "Websites";
  }
  return "";
}

std::string_view description(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::aiLimits: return "Claude and Codex subscription limits.";
    case WidgetKind::aiSessions: return "Running and finished agent tasks.";
    case WidgetKind::websites: return "Status, response time and 24-hour uptime of your monitored websites.";
  }
  return "";
}

std::vector<WidgetFamily> supportedFamilies(WidgetKind kind) {
  // Must not be empty: the host store takes the first element as its fallback.
  if (kind == WidgetKind::aiLimits) return {WidgetFamily::small, WidgetFamily::medium};
  return {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large};
}

}  // namespace vesk
