#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Dates.h"

namespace vesk {

// One outage of a site. `id` is its position in the service's list, unique within one summary.
struct SiteIncident {
  std::int64_t id = 0;
  Dates::Date started;
  std::optional<Dates::Date> ended;  // none while it goes on
  std::string reason;                // the service's text, shown verbatim

  bool operator==(const SiteIncident&) const = default;
};

}  // namespace vesk
