#pragma once
#include <cstdint>
#include <optional>

#include "Platform/Dates.h"

namespace vesk {

// The service's last completed check of a site.
struct SiteProbeResult {
  Dates::Date date;
  std::optional<std::int64_t> statusCode;     // none when no answer came
  std::optional<double> latency;              // seconds
  std::optional<Dates::Date> certificateExpiry;

  bool operator==(const SiteProbeResult&) const = default;
};

}  // namespace vesk
