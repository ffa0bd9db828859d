#pragma once
#include <optional>

#include "Core/WebsiteMonitoring/SiteProblem.h"
#include "Core/WebsiteMonitoring/SiteProbeResult.h"

namespace vesk {

// What the app currently knows of one site: the service's verdict and its last check.
struct SiteState {
  struct Health {
    enum class Kind { down, unknown, up, slow };
    Kind kind = Kind::unknown;
    std::optional<SiteProblem> problem;  // only for down

    static Health down(SiteProblem problem) { return {Kind::down, std::move(problem)}; }
    static Health unknown() { return {Kind::unknown, std::nullopt}; }
    static Health up() { return {Kind::up, std::nullopt}; }
    static Health slow() { return {Kind::slow, std::nullopt}; }

    bool isDown() const { return kind == Kind::down; }
    bool operator==(const Health&) const = default;
  };

  Health health;
  std::optional<SiteProbeResult> lastResult;  // none until the service reported a check

  bool operator==(const SiteState&) const = default;
};

}  // namespace vesk
