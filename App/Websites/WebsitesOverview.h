#pragma once
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "App/Websites/WebsiteMonitor.h"

namespace vesk {

// The websites block of the overview popover: a "Websites" header with the latest check time
// and one row per enabled site with its dot, name and short status.
class WebsitesOverview : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    Uuid id;
    std::string name;
    SiteState::Health dot;
    std::string detail;
    bool isDown = false;
    std::string tooltip;
    bool operator==(const Row&) const = default;
  };

  // Shown while signed in with at least one site (disabled ones count).
  static bool isShown(const WebsiteMonitor& monitor);
  // The latest check among the enabled sites.
  static std::optional<Dates::Date> lastChecked(const WebsiteMonitor& monitor);
  static std::string detail(const MonitoredSite& site, const SiteState& state, Dates::Date now);
  static std::vector<Row> rows(const WebsiteMonitor& monitor, Dates::Date now, const std::string& locale);

  WebsitesOverview(const WebsiteMonitor& monitor, Dates::Date now, const std::string& locale, QWidget* parent = nullptr);
};

}  // namespace vesk
