#pragma once
#include <string>

namespace vesk {

class Notifier;

// Tells the user why an action they started did not happen, where they look once the popover
// that started it has closed: a desktop notification (one at a time, the newest replacing the
// last). Always logged as well; without a notification service the log is all there is.
namespace FailureNotice {

inline constexpr const char* kIdentifier = "action-failed";

void show(Notifier& notifier, const std::string& title, const std::string& body);

}  // namespace FailureNotice
}  // namespace vesk
