/*
 * Turns a reload request into one D-Bus signal with the fixed path, interface and member, and
 * passes the send result back.
 */
#include "Platform/WidgetReload.h"

#include "Platform/DistributedNotifications.h"

namespace vesk::WidgetReload {

bool request(const std::string& kind, std::chrono::milliseconds budget) {
  return DistributedNotifications::emitSignal(kObjectPath, kInterface, kMember, kind, budget);
}

}  // namespace vesk::WidgetReload
