#include "Platform/DistributedNotifications.h"

#include <cstdlib>

#include "Platform/DBusSocket.h"
#include "Platform/DBusWire.h"
#include "Platform/SystemdLibrary.h"

namespace vesk::DistributedNotifications {
namespace {

using Clock = std::chrono::steady_clock;

// Buses on transports other than unix sockets (tcp:, unixexec:, …) go through sd-bus, which
// speaks them all; it costs loading libsystemd, so the common case stays on our own socket.
bool emitThroughSystemd(const char* objectPath, const char* interface, const std::string& member,
                        const std::optional<std::string>& argument, Clock::time_point deadline) {
  const SystemdLibrary::Functions* sd = SystemdLibrary::functions();
  if (!sd) return false;
  sd_bus* bus = nullptr;
  if (sd->busOpenUser(&bus) < 0) return false;
  bool sent = (argument ? sd->busEmitSignal(bus, objectPath, interface, member.c_str(), "s", argument->c_str())
                        : sd->busEmitSignal(bus, objectPath, interface, member.c_str(), nullptr)) >= 0;
  // Drive the connection ourselves so a stuck bus cannot hold us past the deadline.
  while (sent) {
    int processed = sd->busProcess(bus, nullptr);
    if (processed < 0) { sent = false; break; }
    uint64_t queued = 0;
    if (sd->busGetQueuedWrites(bus, &queued) >= 0 && queued == 0 && processed == 0) break;
    if (processed > 0) continue;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) { sent = false; break; }
    if (sd->busWait(bus, static_cast<uint64_t>(left.count())) < 0) { sent = false; break; }
  }
  sd->busCloseUnref(bus);  // no flush: that could block past the deadline
  return sent;
}

}  // namespace

std::string memberName(const std::string& notificationName) {
  auto dot = notificationName.rfind('.');
  return dot == std::string::npos ? notificationName : notificationName.substr(dot + 1);
}

bool post(const std::string& name, std::chrono::milliseconds budget) {
  return emitSignal(kObjectPath, kInterface, memberName(name), std::nullopt, budget);
}

bool emitSignal(const char* objectPath, const char* interface, const std::string& member,
                const std::optional<std::string>& argument, std::chrono::milliseconds budget) {
  // The bus hangs up on a connection that sends an invalid name or string.
  if (!DBusWire::isValidObjectPath(objectPath) || !DBusWire::isValidInterfaceName(interface) ||
      !DBusWire::isValidMemberName(member) || (argument && !DBusWire::isValidString(*argument))) {
    return false;
  }
  const auto deadline = Clock::now() + budget;
  const DBusWire::BusAddress bus =
      DBusWire::sessionBus(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
  if (!bus.sockets.empty()) {
    const std::string messages =
        DBusWire::helloMessage(1) + DBusWire::signalMessage(2, objectPath, interface, member, argument);
    for (const DBusWire::SocketAddress& socket : bus.sockets) {
      switch (DBusSocket::deliver(socket, messages, deadline)) {
        case DBusSocket::Delivery::sent: return true;
        case DBusSocket::Delivery::failed: return false;
        case DBusSocket::Delivery::unreachable: break;  // like libdbus: on to the next address
      }
    }
  }
  return bus.otherTransports && emitThroughSystemd(objectPath, interface, member, argument, deadline);
}

}  // namespace vesk::DistributedNotifications
