/*
 * Subscribes to one signal on the user's session bus and counts its arrivals. No thread runs here:
 * the handler fires only inside sd_bus_process, so the count moves only while a test calls pump or
 * waitFor. A failed connection or subscription leaves bus_ null, which fd, pump and the destructor
 * check.
 */
#include "tests/support/DBusSignalListener.h"

#include <systemd/sd-bus.h>

namespace vesk::test {

DBusSignalListener::DBusSignalListener(const std::string& member, const std::string& interface) {
  if (sd_bus_open_user(&bus_) < 0) {
    bus_ = nullptr;
    return;
  }
  const std::string rule = "type='signal',interface='" + interface + "',member='" + member + "'";
  auto handler = [](sd_bus_message* message, void* self, sd_bus_error*) {
    auto* listener = static_cast<DBusSignalListener*>(self);
    ++listener->received_;
    const char* argument = nullptr;
    // Signals with another signature still count as received but leave the previous argument in
    // place.
    if (sd_bus_message_has_signature(message, "s") && sd_bus_message_read(message, "s", &argument) >= 0) {
      listener->lastArgument_ = argument;
    }
    return 0;
  };
  // Synchronous: the bus knows the rule before the constructor returns.
  if (sd_bus_add_match(bus_, &slot_, rule.c_str(), handler, this) < 0) {
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
  }
}

DBusSignalListener::~DBusSignalListener() {
  sd_bus_slot_unref(slot_);
  if (bus_) sd_bus_flush_close_unref(bus_);
}

int DBusSignalListener::fd() const { return bus_ ? sd_bus_get_fd(bus_) : -1; }

void DBusSignalListener::pump(std::chrono::milliseconds timeout) {
  if (!bus_) return;
  bool handled = false;
  while (sd_bus_process(bus_, nullptr) > 0) handled = true;
  if (handled) return;  // the message may already be here: waiting would only run out the clock
  sd_bus_wait(bus_, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count()));
  while (sd_bus_process(bus_, nullptr) > 0) {
  }
}

int DBusSignalListener::waitFor(int count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The count runs from construction: with one signal already received, a count of 2 waits for one
  // more. A pump may return after handling other messages, so the loop repeats with the time left.
  while (received_ < count && std::chrono::steady_clock::now() < deadline) {
    pump(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  }
  return received_;
}

}  // namespace vesk::test
