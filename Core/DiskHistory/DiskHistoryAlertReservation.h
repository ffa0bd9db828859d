#pragma once
#include <optional>

#include "Core/DiskHistory/DiskHistoryComparison.h"

namespace vesk {

// A rapid-loss alert written into the archive before it is shown: the loss that justified it and
// the alert date it replaced, handed back to release the reservation when the alert cannot be
// shown. Its own date is the date given to the reservation.
struct DiskHistoryAlertReservation {
  DiskHistoryComparison comparison;
  std::optional<double> previousAlertDate;  // seconds since 2001

  friend bool operator==(const DiskHistoryAlertReservation&, const DiskHistoryAlertReservation&) = default;
};

}  // namespace vesk
