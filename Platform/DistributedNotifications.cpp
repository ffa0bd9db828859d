#include "Platform/DistributedNotifications.h"


#include <cstdlib>

#include "Platform/SystemdLibrary.h"

namespace vesk::DistributedNotifications {

std::string memberName(const std::string& notificationName) {
  auto dot = notificationName.rfind('.');
  return dot == std::string::npos ? notificationName : notificationName.substr(dot + 1);
}

bool post(const std::string& name, std::chrono::milliseconds budget) {
  return emitSignal(kObjectPath, kInterface, memberName(name), std::nullopt, budget);
}

bool emitSignal(const char* objectPath, const char* interface, const std::string& member,
                const std::optional<std::string>& argument, std::chrono::milliseconds budget) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((!address || !*address) && (!runtime || !*runtime)) return false;

  const SystemdLibrary::Functions* sd = SystemdLibrary::functions();
  if (!sd) return false;
  sd_bus* bus = nullptr;
  if (sd->busOpenUser(&bus) < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + budget;
  bool sent = (argument ? sd->busEmitSignal(bus, objectPath, interface, member.c_str(), "s", argument->c_str())
                        : sd->busEmitSignal(bus, objectPath, interface, member.c_str(), nullptr)) >= 0;
  // Drive the connection ourselves so a stuck bus cannot hold us past the budget.
  while (sent) {
    int processed = sd->busProcess(bus, nullptr);
    if (processed < 0) { sent = false; break; }
    uint64_t queued = 0;
    if (sd->busGetQueuedWrites(bus, &queued) >= 0 && queued == 0 && processed == 0) break;
    if (processed > 0) continue;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) { sent = false; break; }
    if (sd->busWait(bus, static_cast<uint64_t>(left.count())) < 0) { sent = false; break; }
  }
  sd->busCloseUnref(bus);  // no flush: that could block past the budget
  return sent;
}

}  // namespace vesk::DistributedNotifications
