#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace vesk::DistributedNotifications {

// Names the programs exchange ("app.halvendrik.Vesk.sessionsChanged", …).
inline constexpr const char* kSessionsChanged = "app.halvendrik.Vesk.sessionsChanged";
inline constexpr const char* kClaudeLimitsChanged = "app.halvendrik.Vesk.claudeLimitsChanged";

// D-Bus mapping: a signal on the session bus from this object path and interface, with the
// name's last component as the member and no payload.
inline constexpr const char* kObjectPath = "/app/halvendrik/Vesk";
inline constexpr const char* kInterface = "app.halvendrik.Vesk";
std::string memberName(const std::string& notificationName);

// Broadcasts the notification. Without a session bus reachable over a unix socket this is
// silently skipped; it never blocks longer than `budget`. Returns whether the signal was sent.
bool post(const std::string& name, std::chrono::milliseconds budget = std::chrono::milliseconds(250));

// Broadcasts one signal, with a single string argument when one is given, under the same
// rules as post(). Other one-way messages between the programs (widget reloads) use it.
bool emitSignal(const char* objectPath, const char* interface, const std::string& member,
                const std::optional<std::string>& argument,
                std::chrono::milliseconds budget = std::chrono::milliseconds(250));

}  // namespace vesk::DistributedNotifications
