#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Core/WebsiteMonitoring/SiteProblem.h"
#include "Core/WebsiteMonitoring/SiteState.h"

namespace vesk {

// A change of a site worth telling the user about.
struct SiteAlert {
  enum class Kind { down, recovered };

  struct Message {
    std::string title;
    std::string body;
    std::string symbol;  // one emoji that marks the kind of alert
    bool operator==(const Message&) const = default;
  };

  Kind kind = Kind::recovered;
  std::optional<SiteProblem> problem;  // only for down

  static SiteAlert down(SiteProblem problem) { return {Kind::down, std::move(problem)}; }
  static SiteAlert recovered() { return {Kind::recovered, std::nullopt}; }

  // The alert a change from `previous` to `current` raises: down when an up or slow site goes
  // down, recovered when a down site answers up or slow again, none otherwise (unknown on either
  // side, down to down, up to slow and back).
  static std::optional<SiteAlert> between(const SiteState::Health& previous, const SiteState::Health& current);

  // `siteName` is the site's display name; `locale` is the interface locale the texts are for.
  Message message(std::string_view siteName, std::string_view locale) const;

  bool operator==(const SiteAlert&) const = default;
};

}  // namespace vesk
