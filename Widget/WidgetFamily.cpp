#include "Widget/WidgetFamily.h"

namespace vesk {

std::string_view rawValue(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::small: return "small";
    case WidgetFamily::medium: return "medium";
    case WidgetFamily::large: return "large";
  }
  return "small";
}

std::optional<WidgetFamily> widgetFamilyFromRaw(std::string_view raw) {
  for (auto family : {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large})
    if (raw == rawValue(family)) return family;
  return std::nullopt;
}

std::string_view displayName(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::small: return "Small";
    case WidgetFamily::medium: return "Medium";
    case WidgetFamily::large: return "Large";
  }
  return "Small";
}

// The desktop widget sizes the views were designed for: a square, two squares side by side,
// and four squares.
WidgetSize widgetSize(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::small: return {170, 170};
    case WidgetFamily::medium: return {364, 170};
    case WidgetFamily::large: return {364, 382};
  }
  return {170, 170};
}

}  // namespace vesk
