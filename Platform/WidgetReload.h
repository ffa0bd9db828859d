#pragma once
#include <chrono>
#include <string>

namespace vesk::WidgetReload {

// Widget kinds whose timelines the app asks vesk-widgets to reload.
inline constexpr const char* kAILimitsWidget = "AILimitsWidget";
inline constexpr const char* kAISessionsWidget = "AISessionsWidget";
inline constexpr const char* kWebsitesWidget = "WebsitesWidget";

// The well-known name the running widget host owns on its session bus (one host per session): a
// second start hands over to its owner, and the app finds this session's host by it.
inline constexpr const char* kHostServiceName = "app.halvendrik.Vesk.Widgets";

// D-Bus mapping: a signal on the session bus from the app's object path, with this interface
// and member and the kind as its one string argument. vesk-widgets listens for it.
inline constexpr const char* kObjectPath = "/app/halvendrik/Vesk";
inline constexpr const char* kInterface = "app.halvendrik.Vesk.Widgets";
inline constexpr const char* kMember = "reload";

// Asks vesk-widgets to reload every widget of `kind`. Without a reachable session bus (or with
// no widget host listening) nothing happens; never blocks longer than `budget`. Returns whether
// the signal was sent.
bool request(const std::string& kind, std::chrono::milliseconds budget = std::chrono::milliseconds(250));

}  // namespace vesk::WidgetReload
