#pragma once
#include <string>
#include <vector>

#include "PlatformUI/Notifier.h"

namespace vesk::test {

// Records every notification it is asked to show and answers at once: Shown while `available`,
// Unavailable (and nothing recorded) otherwise.
struct RecordingNotifier final : Notifier {
  struct Notification {
    std::string identifier, title, body;
    bool operator==(const Notification&) const = default;
  };
  bool available = true;
  std::vector<Notification> shown;

  bool isAvailable() const override { return available; }
  void deliver(const std::string& identifier, const std::string& title, const std::string& body,
               Completion done) override {
    if (available) shown.push_back({identifier, title, body});
    if (done) done(available ? Outcome::Shown : Outcome::Unavailable);
  }
};

}  // namespace vesk::test
