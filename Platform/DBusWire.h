#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The few pieces of the D-Bus wire protocol a one-shot sender needs: the session bus address,
// the EXTERNAL authentication, and little-endian messages with string header fields and at most
// one string argument. Pure functions; DBusSocket does the I/O.
namespace vesk::DBusWire {

// A bus socket: a file-system path or a Linux abstract name (without the leading NUL).
struct SocketAddress {
  std::string name;
  bool abstract = false;
  bool operator==(const SocketAddress&) const = default;
};

// The session bus as DBUS_SESSION_BUS_ADDRESS names it: its unix:path= and unix:abstract=
// entries in order. Other transports (tcp:, unixexec:, …), malformed entries and names too
// long for a socket address are left out.
struct BusAddress {
  std::vector<SocketAddress> sockets;
};
BusAddress parseAddress(std::string_view address);

// The session bus from the environment: DBUS_SESSION_BUS_ADDRESS, or when that is unset or
// empty, "$XDG_RUNTIME_DIR/bus" (where systemd's user bus listens). Empty without either.
BusAddress sessionBus(const char* busAddress, const char* runtimeDirectory);

// The client's side of the handshake: the credentials byte, AUTH EXTERNAL with the user id,
// and BEGIN, so it can be sent in one write ahead of the first message.
std::string authentication(uid_t uid);

// org.freedesktop.DBus.Hello, the first message every connection has to send.
std::string helloMessage(std::uint32_t serial);

// A signal with no payload, or with one string argument (signature "s").
std::string signalMessage(std::uint32_t serial, std::string_view path, std::string_view interface,
                          std::string_view member, const std::optional<std::string>& argument);

// The bus drops a connection that sends an invalid name or string, so callers check first.
bool isValidObjectPath(std::string_view path);
bool isValidInterfaceName(std::string_view name);
bool isValidMemberName(std::string_view name);
// Well-formed UTF-8 without NUL characters.
bool isValidString(std::string_view text);

}  // namespace vesk::DBusWire
