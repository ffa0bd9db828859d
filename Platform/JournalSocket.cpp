/*
 * Encodes log fields into one datagram and sends it over a socket opened for that call alone.
 */
#include "Platform/JournalSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vesk::JournalSocket {

std::string encode(const std::vector<Field>& fields) {
  std::string datagram;
  for (const auto& [name, value] : fields) {
    datagram.append(name);
    if (value.find('\n') == std::string_view::npos) {
      datagram.push_back('=');
    } else {
      datagram.push_back('\n');
      // Written lowest byte first on any machine: a three-byte value gives 03 followed by seven
      // zero bytes.
      std::uint64_t length = value.size();
      for (int byte = 0; byte < 8; ++byte, length >>= 8) datagram.push_back(static_cast<char>(length & 0xff));
    }
    datagram.append(value);
    datagram.push_back('\n');
  }
  return datagram;
}

bool send(const std::vector<Field>& fields, const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(path);
  // Equal length is refused too, which leaves room for the terminating zero that the cleared
  // address supplies.
  if (length >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path, length);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const std::string datagram = encode(fields);
  ssize_t sent;
  // Only an interruption by a signal is retried; a full queue ends the loop and returns false.
  do {
    sent = ::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (sent < 0 && errno == EINTR);
  ::close(fd);
  return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace vesk::JournalSocket
