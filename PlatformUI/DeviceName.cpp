/*
 * Finds a name for this computer by trying sources in order, where an empty string means that a
 * source had nothing and the next one is asked.
 */
#include "PlatformUI/DeviceName.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <climits>

namespace vesk::DeviceName {
namespace {

std::string prettyHostName() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return {};
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.hostname1", "/org/freedesktop/hostname1",
                                                     "org.freedesktop.DBus.Properties", "Get");
  call << QString("org.freedesktop.hostname1") << QString("PrettyHostname");
  const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  // Properties.Get wraps its result in a variant, which is unwrapped here. Trimming makes a name
  // of blanks count as empty.
  return reply.arguments().constFirst().value<QDBusVariant>().variant().toString().trimmed().toStdString();
}

std::string hostName() {
  // The array is zeroed and its last byte withheld from gethostname(), so the text stays
  // terminated even if it is cut short.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::string current() {
  if (auto pretty = prettyHostName(); !pretty.empty()) return pretty;
  if (auto plain = hostName(); !plain.empty()) return plain;
  return "Mac";
}

}  // namespace vesk::DeviceName
