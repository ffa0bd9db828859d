#pragma once
#include <optional>
#include <string>

namespace vesk {

// One-way signals from the app to the other programs (the widget host) on the session bus.
class SignalBus {
 public:
  virtual ~SignalBus() = default;
  // Whether a session bus is connected; without one every signal is dropped.
  virtual bool isAvailable() const = 0;
  // Queues a signal with one optional string argument without waiting for the bus; false when
  // it could not be queued.
  virtual bool emitSignal(const std::string& objectPath, const std::string& interface, const std::string& member,
                          const std::optional<std::string>& argument) = 0;
};

}  // namespace vesk
