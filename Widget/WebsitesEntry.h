#pragma once
#include <optional>

#include "Core/WebsitesSnapshot/WebsitesSnapshot.h"
#include "Platform/Dates.h"

namespace vesk {

// One entry of the websites widget: its moment (against which the snapshot's age and the
// certificate days are measured) and the snapshot, absent when loading the file failed.
struct WebsitesEntry {
  Dates::Date date;
  std::optional<WebsitesSnapshot> snapshot;
  bool operator==(const WebsitesEntry&) const = default;
};

}  // namespace vesk
