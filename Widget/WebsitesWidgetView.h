#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Shared/Usage/ContentUnavailableView.h"
#include "Widget/SiteRow.h"
#include "Widget/WebsitesEntry.h"
#include "Widget/WidgetFamily.h"

namespace vesk {

// Draws one entry of the websites widget: the verdict and the check time above one row per
// site (problems first), faded once the snapshot is stale.
class WebsitesWidgetView : public QWidget {
 public:
  enum class Body { updateRequired, signedOut, noSites, sites };

  struct Layout {
    Body body = Body::signedOut;
    ContentUnavailableView::Content message;
    bool hasProblems = false;           // the red triangle, else the green check mark
    std::string summary;                // "2 with a problem", "All 5 up"
    std::optional<std::string> checked; // the latest check's time
    bool stale = false;                 // older than half an hour: orange time, faded list
    double opacity = 1;
    int spacing = 7;
    std::vector<SiteRow::Content> rows;
    std::optional<std::string> more;    // "+2 more"
    bool operator==(const Layout&) const = default;
  };

  static constexpr double kStaleSeconds = 1800;
  static int rowLimit(WidgetFamily family);
  static Layout layout(const WebsitesEntry& entry, WidgetFamily family, bool updateRequired, const std::string& locale);

  WebsitesWidgetView(const WebsitesEntry& entry, WidgetFamily family, bool updateRequired, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Layout layout_;
};

}  // namespace vesk
