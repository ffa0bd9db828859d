#pragma once
#include <optional>
#include <string_view>

namespace vesk {

// The three widget sizes.
enum class WidgetFamily { small, medium, large };

std::string_view rawValue(WidgetFamily family);  // "small", "medium", "large"
std::optional<WidgetFamily> widgetFamilyFromRaw(std::string_view raw);
// "Small", "Medium", "Large"
std::string_view displayName(WidgetFamily family);

// A widget window's size in device-independent pixels.
struct WidgetSize {
  int width = 0;
  int height = 0;
};
WidgetSize widgetSize(WidgetFamily family);

}  // namespace vesk
