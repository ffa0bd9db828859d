#pragma once
#include <chrono>
#include <string>

struct sd_bus;
struct sd_bus_slot;

namespace vesk::test {

// Counts the D-Bus signals with one member ("sessionsChanged", …) of one interface (the app's
// own unless told) on the session bus.
class DBusSignalListener {
 public:
  explicit DBusSignalListener(const std::string& member, const std::string& interface = "app.halvendrik.Vesk");
  ~DBusSignalListener();
  DBusSignalListener(const DBusSignalListener&) = delete;
  DBusSignalListener& operator=(const DBusSignalListener&) = delete;

  // False when there is no session bus (the test should then skip).
  bool connected() const { return bus_ != nullptr; }
  int fd() const;
  // Handles whatever has arrived, waiting at most `timeout` for the first message.
  void pump(std::chrono::milliseconds timeout);
  // Pumps until `count` signals arrived or `timeout` passed; returns the count.
  int waitFor(int count, std::chrono::milliseconds timeout);
  int received() const { return received_; }
  // The string argument of the last signal that carried one.
  const std::string& lastArgument() const { return lastArgument_; }

 private:
  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  int received_ = 0;
  std::string lastArgument_;
};

}  // namespace vesk::test
