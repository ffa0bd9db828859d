#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

namespace vesk::test {

// A dbus-daemon of the test's own, set as DBUS_SESSION_BUS_ADDRESS for the life of the object,
// so signals counted by a test come from that test alone (ctest runs many at once).
class PrivateSessionBus {
 public:
  // `listenAddress` (e.g. "unix:abstract=…") replaces the daemon's default socket when given.
  explicit PrivateSessionBus(const std::string& listenAddress = {});
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // False when dbus-daemon could not be started (the test should then skip).
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  std::optional<std::string> savedAddress_;
};

}  // namespace vesk::test
