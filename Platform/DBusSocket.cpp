#include "Platform/DBusSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace vesk::DBusSocket {
namespace {

using Clock = std::chrono::steady_clock;

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits for `events` on `fd` until `deadline`; false once it has passed.
bool await(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) return true;  // errors and hang-ups show in the next call on the socket
    if (ready < 0 && errno != EINTR) return false;
  }
}

socklen_t fill(sockaddr_un& address, const DBusWire::SocketAddress& socket) {
  address.sun_family = AF_UNIX;
  const std::size_t offset = socket.abstract ? 1 : 0;  // an abstract name starts with a NUL
  std::memcpy(address.sun_path + offset, socket.name.data(), socket.name.size());
  // A path counts its terminating NUL; an abstract name is exactly its bytes.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + socket.name.size() + (socket.abstract ? 0 : 1));
}

Delivery connectTo(int fd, const DBusWire::SocketAddress& socket, Clock::time_point deadline) {
  sockaddr_un address{};
  if (socket.name.size() >= sizeof(address.sun_path)) return Delivery::unreachable;
  const socklen_t length = fill(address, socket);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return Delivery::sent;
  // A full listen backlog makes a non-blocking connect wait for room.
  if (errno != EAGAIN && errno != EINPROGRESS && errno != EINTR) return Delivery::unreachable;
  if (!await(fd, POLLOUT, deadline)) return Delivery::failed;
  int error = 0;
  socklen_t size = sizeof(error);
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return Delivery::unreachable;
  return Delivery::sent;
}

bool writeAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      if (!await(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads until the bus hangs up and returns the start of what it said. Closing while its replies
// sit unread would reset the connection, and the bus may then drop it before our signal goes out.
// The wait is for the hang-up alone: the replies stay in the socket until then, so the bus's
// "OK" and its answer to Hello do not each wake us on the way.
std::string drain(int fd, Clock::time_point deadline) {
  std::string start;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got > 0) {
      if (start.size() < 64) start.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return start;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN || !await(fd, POLLRDHUP, deadline)) {
      return start;
    }
  }
}

}  // namespace

Delivery deliver(const DBusWire::SocketAddress& socket, std::string_view messages, Clock::time_point deadline) {
  Descriptor descriptor{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (descriptor.fd < 0) return Delivery::failed;
  if (Delivery connected = connectTo(descriptor.fd, socket, deadline); connected != Delivery::sent) return connected;
  // The bus reads past the handshake into the messages once it has accepted us, so all goes in one write.
  const std::string bytes = DBusWire::authentication(::geteuid()) + std::string(messages);
  if (!writeAll(descriptor.fd, bytes, deadline)) return Delivery::failed;
  ::shutdown(descriptor.fd, SHUT_WR);
  return drain(descriptor.fd, deadline).starts_with("OK ") ? Delivery::sent : Delivery::failed;
}

}  // namespace vesk::DBusSocket
