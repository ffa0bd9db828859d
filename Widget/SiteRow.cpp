/*
 * Builds and paints one row of the websites widget. content() turns a site into finished texts and
 * flags, using detail() for the status, and paint() draws them without looking at the site again.
 * Painting works from the right edge inwards, uptime then detail, and the name gets what is left.
 */
#include "Widget/SiteRow.h"

#include <QFontMetrics>
#include <QPainter>

#include "Core/Text/LocaleFormat.h"
#include "Core/WebsitesSnapshot/SiteDetail.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SymbolText.h"
#include "Shared/Style/SystemColors.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk::SiteRow {
namespace {
// A fraction, not a percentage. With one decimal 0.9995 would round to 100.0, so from there on the
// decimal is dropped, while 0.9994 still reads 99.9.
constexpr double kFullUptime = 0.9995;
constexpr int kDotSize = 7;
constexpr int kUptimeWidth = 40;
}  // namespace

std::string detail(const WebsitesSnapshot::Site& site, Dates::Date now, bool compact) {
  // A site that is down falls through to the full text even in a compact row, so the reason is not
  // lost. Without a latency the compact row shows a dash.
  if (compact && site.health != WebsitesSnapshot::Health::down)
    return site.latencyMs ? std::to_string(*site.latencyMs) + " ms" : "\u2013";
  return SiteDetail::text(site.health, site.failedStatusCode, site.latencyMs, site.certificateExpiry, now);
}

Content content(const WebsitesSnapshot::Site& site, Dates::Date now, bool compact, const std::string& locale) {
  Content row;
  row.name = site.name;
  row.health = site.health;
  row.detail = detail(site, now, compact);
  row.detailIsAlert = site.health == WebsitesSnapshot::Health::down;
  if (!compact && site.uptimeDay)
    row.uptime = LocaleFormat::percent(*site.uptimeDay, *site.uptimeDay >= kFullUptime ? 0 : 1, locale);
  row.accessibilityLabel = row.name + ", " + row.detail + (row.uptime ? ", " + *row.uptime : "");
  return row;
}

QColor dotColor(WebsitesSnapshot::Health health) {
  switch (health) {
    case WebsitesSnapshot::Health::up: return SystemColors::green();
    case WebsitesSnapshot::Health::slow: return SystemColors::orange();
    case WebsitesSnapshot::Health::down: return SystemColors::red();
    case WebsitesSnapshot::Health::unknown: break;
  }
  // Unknown leaves the switch and ends here, as would a value outside the enumeration.
  QColor grey = SystemColors::gray();
  grey.setAlphaF(0.5f);
  return grey;
}

void paint(QPainter& painter, const QRect& box, const Content& content, const QColor& foreground) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(dotColor(content.health));
  painter.drawEllipse(QRectF(box.left(), box.center().y() - kDotSize / 2.0 + 0.5, kDotSize, kDotSize));
  int right = box.right() + 1;
  const QFont small = UsageFonts::smallCaption();
  if (content.uptime) {
    painter.setFont(small);
    painter.setPen(emphasized(foreground, Emphasis::tertiary));
    // The minimum width lines up the uptimes of different rows; a wider text enlarges the column
    // instead of being cut.
    const int width = std::max(kUptimeWidth, QFontMetrics(small).horizontalAdvance(QString::fromStdString(*content.uptime)));
    painter.drawText(QRect(right - width, box.top(), width, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(*content.uptime));
    right -= width + 6;
  }
  painter.setFont(small);
  painter.setPen(content.detailIsAlert ? SystemColors::red() : emphasized(foreground, Emphasis::secondary));
  const QString detail = QString::fromStdString(content.detail);
  // The certificate's padlock is drawn by us where the fonts lack it.
  const int detailWidth = SymbolText::width(small, detail);
  SymbolText::draw(painter, QRect(right - detailWidth, box.top(), detailWidth, box.height()), Qt::AlignRight, detail);
  right -= detailWidth + 4;
  const QFont caption = UsageFonts::caption();
  painter.setFont(caption);
  painter.setPen(foreground);
  const int left = box.left() + kDotSize + 6;
  // Long details can use up the whole row; the clamp then elides the name to a width of 0 rather
  // than a negative one.
  const int available = std::max(0, right - left);
  painter.drawText(QRect(left, box.top(), available, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(caption).elidedText(QString::fromStdString(content.name), Qt::ElideRight, available));
  painter.restore();
}

}  // namespace vesk::SiteRow
