#pragma once
#include <functional>

#include "Core/DiskHistory/DiskHistoryComparison.h"

namespace vesk {

// How the disk history monitor shows its rapid-loss notification. Both answer once, on the main
// thread. The app connects them to its notifier; tests record the calls.
struct DiskHistoryNotifications {
  using Answer = std::function<void(bool)>;

  // Whether a notification can be shown now (a notification service is there to take it).
  std::function<void(Answer)> canDeliver;
  // Shows the notification of `loss` (DiskHistoryAlert's title and body, under its request and
  // thread identifiers); true when the notification service accepted it.
  std::function<void(const DiskHistoryComparison& loss, Answer)> deliver;
};

}  // namespace vesk
