/*
 * Sends signals on the session bus, checking every name and string before a message is built,
 * since one bad message would cost the connection.
 */
#include "PlatformUI/SessionSignalBus.h"

#include <QDBusMessage>

#include "Platform/DBusWire.h"

namespace vesk {

SessionSignalBus::SessionSignalBus(QDBusConnection bus) : bus_(std::move(bus)) {}

std::shared_ptr<SessionSignalBus> SessionSignalBus::forThisMachine() {
  // Qt shares this connection across the process, so losing it would affect its other users too.
  return std::make_shared<SessionSignalBus>(QDBusConnection::sessionBus());
}

bool SessionSignalBus::emitSignal(const std::string& objectPath, const std::string& interface, const std::string& member,
                                  const std::optional<std::string>& argument) {
  // The bus hangs up on a connection that sends an invalid name or string.
  if (!bus_.isConnected() || !DBusWire::isValidObjectPath(objectPath) || !DBusWire::isValidInterfaceName(interface) ||
      !DBusWire::isValidMemberName(member) || (argument && !DBusWire::isValidString(*argument)))
    return false;
  auto signal = QDBusMessage::createSignal(QString::fromStdString(objectPath), QString::fromStdString(interface),
                                           QString::fromStdString(member));
  // No argument sends a signal with an empty body.
  if (argument) signal << QString::fromStdString(*argument);
  // True means the message was queued, not that anyone received it.
  return bus_.send(signal);
}

}  // namespace vesk
