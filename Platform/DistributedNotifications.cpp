#include "Platform/DistributedNotifications.h"

#include <cstdlib>

#include "Platform/DBusSocket.h"
#include "Platform/DBusWire.h"

namespace vesk::DistributedNotifications {
namespace {

using Clock = std::chrono::steady_clock;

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
  // A bus reached only over other transports (tcp:, unixexec:) is skipped: the signal is a
  // hint, and the app also watches the files it announces.
  const std::string messages =
      DBusWire::helloMessage(1) + DBusWire::signalMessage(2, objectPath, interface, member, argument);
  for (const DBusWire::SocketAddress& socket : bus.sockets) {
    switch (DBusSocket::deliver(socket, messages, deadline)) {
      case DBusSocket::Delivery::sent: return true;
      case DBusSocket::Delivery::failed: return false;
      case DBusSocket::Delivery::unreachable: break;  // like libdbus: on to the next address
    }
  }
  return false;
}

}  // namespace vesk::DistributedNotifications
