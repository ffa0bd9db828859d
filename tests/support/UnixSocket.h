#pragma once
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>

namespace vesk::test {

// Binds the unix socket `fd` to the file `path`; false when the path is too long or taken.
inline bool bindUnixSocket(int fd, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

}  // namespace vesk::test
