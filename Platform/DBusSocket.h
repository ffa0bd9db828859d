#pragma once
#include <chrono>
#include <string_view>

#include "Platform/DBusWire.h"

namespace vesk::DBusSocket {

enum class Delivery {
  sent,         // the bus accepted us and read everything we wrote
  unreachable,  // nothing listens there (missing, not a socket, refused): try the next address
  failed,       // connected, but the bus refused us, hung up or ran past the deadline
};

// One-shot connection to a bus: connects without blocking, writes the authentication and
// `messages` (which start with Hello) in a single write, closes its sending side and reads until
// the bus hangs up, so the bus has taken every message before our socket closes. Never waits past
// `deadline`; never raises SIGPIPE.
Delivery deliver(const DBusWire::SocketAddress& socket, std::string_view messages,
                 std::chrono::steady_clock::time_point deadline);

}  // namespace vesk::DBusSocket
