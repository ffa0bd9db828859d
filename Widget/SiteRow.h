#pragma once
#include <QColor>
#include <QRect>

#include <optional>
#include <string>

#include "Core/WebsitesSnapshot/WebsitesSnapshot.h"

class QPainter;

namespace vesk {

// One site's row in the websites widget: a dot, the name, a short status and the day's uptime.
namespace SiteRow {

struct Content {
  std::string name;
  WebsitesSnapshot::Health health = WebsitesSnapshot::Health::unknown;
  std::string detail;
  bool detailIsAlert = false;         // red for a site that is down
  std::optional<std::string> uptime;  // only outside the compact row
  std::string accessibilityLabel;
  bool operator==(const Content&) const = default;
};

Content content(const WebsitesSnapshot::Site& site, Dates::Date now, bool compact, const std::string& locale);
// The detail text: in the compact row a site that is not down shows only its latency.
std::string detail(const WebsitesSnapshot::Site& site, Dates::Date now, bool compact);
// Green up, orange slow, red down, grey at half opacity when not checked yet.
QColor dotColor(WebsitesSnapshot::Health health);

void paint(QPainter& painter, const QRect& box, const Content& content, const QColor& foreground);

}  // namespace SiteRow
}  // namespace vesk
