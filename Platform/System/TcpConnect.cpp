/*
 * Measures how long a TCP connection takes to open, without sending any data over it. The address
 * text is parsed into a socket address, a non-blocking connect is started, and short polls wait
 * for its outcome until the deadline or a stop request. Name lookup never takes part, so the time
 * covers the connection alone.
 */
#include "Platform/System/TcpConnect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk::TcpConnect {

std::optional<double> timedConnect(const std::string& address, int port, std::chrono::milliseconds timeout,
                                   std::stop_token stop) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (port <= 0 || port > 65535) return std::nullopt;
  // IPv4 is tried first, then IPv6; the family that parses also decides the socket type and the
  // address length given to connect().
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in6);
  } else {
    return std::nullopt;
  }
  const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + timeout;
  std::optional<double> result;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
    result = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  } else if (errno == EINPROGRESS) {
    // Short polls so a stop request ends the wait quickly.
    while (!stop.stop_requested()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // What is left is rounded down to whole milliseconds, so the wait ends once less than 1 ms
      // remains. A timeout of 250 ms is polled in slices of at most 100, 100 and 50 ms.
      if (left.count() <= 0) break;
      pollfd entry{fd, POLLOUT, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      int error = 0;
      socklen_t size = sizeof error;
      // A refused connection also makes poll() return, so readiness alone does not mean success;
      // SO_ERROR holds the real outcome.
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
        result = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      }
      break;
    }
  }
  ::close(fd);
  return result;
}

bool isNumericAddress(const std::string& address) {
  // Sixteen bytes, enough for either family; the parsed address itself is not used.
  in6_addr storage{};
  return ::inet_pton(AF_INET, address.c_str(), &storage) == 1 || ::inet_pton(AF_INET6, address.c_str(), &storage) == 1;
}

}  // namespace vesk::TcpConnect
