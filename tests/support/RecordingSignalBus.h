/*
 * Stands in for the signal bus in tests, appending the signals sent through it to a list whose
 * entries a test can compare by value.
 */
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "PlatformUI/SignalBus.h"

namespace vesk::test {

// Records every signal it is asked to send.
struct RecordingSignalBus final : SignalBus {
  struct Signal {
    std::string objectPath, interface, member;
    std::optional<std::string> argument;
    bool operator==(const Signal&) const = default;
  };
  bool available = true;
  std::vector<Signal> sent;

  bool isAvailable() const override { return available; }
  bool emitSignal(const std::string& objectPath, const std::string& interface, const std::string& member,
                  const std::optional<std::string>& argument) override {
    // While unavailable the call returns before the push, so `sent` holds only signals whose
    // sender got true.
    if (!available) return false;
    sent.push_back({objectPath, interface, member, argument});
    return true;
  }
};

}  // namespace vesk::test
