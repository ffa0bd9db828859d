#pragma once
#include <functional>
#include <variant>

#include "Platform/Url.h"
#include "Widget/ClearFinishedSessionsIntent.h"
#include "Widget/DismissSessionIntent.h"
#include "Widget/ShowSessionsPageIntent.h"

namespace vesk {

// A link a widget opens through the `vesk:` handler.
struct OpenLink {
  Url url;
  bool operator==(const OpenLink&) const = default;
};

// What a click on a widget asks the host to do.
using WidgetAction = std::variant<OpenLink, ShowSessionsPageIntent, DismissSessionIntent, ClearFinishedSessionsIntent>;
using WidgetActionHandler = std::function<void(const WidgetAction&)>;

}  // namespace vesk
