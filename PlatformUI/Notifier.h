#pragma once
#include <functional>
#include <string>

namespace vesk {

// Desktop notifications: website alerts, the connection state, failure notices, and whatever
// else the app tells the user while no window of it is open. One notification per identifier:
// a newer one under the same identifier replaces the one on screen. Main thread.
class Notifier {
 public:
  enum class Outcome { Shown, Unavailable };
  using Completion = std::function<void(Outcome)>;

  virtual ~Notifier() = default;
  // Whether a notification service can be asked at all; without one every notification is
  // Unavailable.
  virtual bool isAvailable() const = 0;
  // Shows `title` and `body` (plain text, outside text included) under `identifier`. `done`
  // (may be empty) runs on the main thread once the outcome is known.
  virtual void deliver(const std::string& identifier, const std::string& title, const std::string& body,
                       Completion done) = 0;
};

}  // namespace vesk
