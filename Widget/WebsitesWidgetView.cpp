/*
 * Turns a websites entry into a plain Layout value once, in the constructor, and then paints only
 * from that value. layout() settles which of four bodies applies and prepares the texts, row order
 * and fading, so paintEvent() makes no decisions about the data and needs neither the entry nor
 * the locale. A later entry therefore needs a new view. Bodies other than the site list carry just
 * a message, which is painted in place of header and rows.
 */
#include "Widget/WebsitesWidgetView.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "Core/Text/AppLocale.h"
#include "Core/Text/LocaleFormat.h"
#include "Core/WebsitesSnapshot/SiteDetail.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SystemColors.h"
#include "Shared/Usage/UpdateRequiredPlaceholder.h"
#include "Shared/Usage/UsageFonts.h"
#include "Shared/Style/WidgetStyle.h"

namespace vesk {
namespace {

// Sort key for the rows, where a lower rank is nearer the top. A value outside the enum ranks with
// the healthy sites, so it cannot push a real problem off a short list.
int healthRank(WebsitesSnapshot::Health health) {
  switch (health) {
    case WebsitesSnapshot::Health::down: return 0;
    case WebsitesSnapshot::Health::slow: return 1;
    case WebsitesSnapshot::Health::unknown: return 2;
    case WebsitesSnapshot::Health::up: return 3;
  }
  return 3;
}

}  // namespace

// Caps the site rows alone; the header and the "+N more" line come on top of it. Raising a limit
// makes the content taller, and paintEvent() does not check whether rows still fit the box.
int WebsitesWidgetView::rowLimit(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::small: return 3;
    case WidgetFamily::medium: return 4;
    case WidgetFamily::large: return 10;
  }
  return 10;
}

WebsitesWidgetView::Layout WebsitesWidgetView::layout(const WebsitesEntry& entry, WidgetFamily family,
                                                      bool updateRequired, const std::string& locale) {
  Layout layout;
  // The checks run from the most general obstacle to the most specific, and the first match wins:
  // a required update hides even a usable snapshot, and a signed-out snapshot asks for sign-in
  // whether or not it lists sites. The early returns leave summary, rows and opacity at their
  // defaults.
  if (updateRequired) {
    layout.body = Body::updateRequired;
    layout.message = UpdateRequiredPlaceholder::content();
    return layout;
  }
  // The null test has to come first, since the second half dereferences the snapshot. A missing
  // file and a signed-out app thus look the same to the user.
  if (!entry.snapshot || !entry.snapshot->isSignedIn) {
    layout.body = Body::signedOut;
    layout.message = {localized("Websites"), "globe", localized("Sign in to Vesk to monitor websites")};
    return layout;
  }
  const WebsitesSnapshot& snapshot = *entry.snapshot;
  if (snapshot.sites.empty()) {
    layout.body = Body::noSites;
    layout.message = {localized("No websites yet"), "globe", localized("Add websites in Vesk settings")};
    return layout;
  }
  layout.body = Body::sites;
  const bool compact = family == WidgetFamily::small;
  layout.spacing = compact ? 6 : 7;
  // Age is measured against the entry's date, not the current time, so the same entry gives the
  // same layout whenever it is computed. The comparison is strict: 1800 s old is still fresh, 1801
  // s is stale.
  layout.stale = std::chrono::duration<double>(entry.date - snapshot.date).count() > kStaleSeconds;
  layout.opacity = layout.stale ? 0.55 : 1;
  const int problems = snapshot.problemCount();
  layout.hasProblems = problems > 0;
  layout.summary = problems > 0
                       ? LocaleFormat::fill(localized("%lld with a problem"), {LocaleFormat::integer(problems, locale)})
                       : LocaleFormat::fill(localized("All %lld up"),
                                            {LocaleFormat::integer(static_cast<std::int64_t>(snapshot.sites.size()), locale)});
  // Stays unset when the snapshot has no check time, and the header then gives that space to the
  // summary.
  if (const auto checked = snapshot.lastCheckedAt()) layout.checked = SiteDetail::checkedTime(*checked, entry.date, locale);

  // Sorts a copy, as the entry is const. The sort is stable, so sites of equal health keep the
  // snapshot's order: up, down A, slow, down B becomes down A, down B, slow, up.
  auto sites = snapshot.sites;
  std::stable_sort(sites.begin(), sites.end(), [](const auto& a, const auto& b) {
    return healthRank(a.health) < healthRank(b.health);
  });
  const int limit = rowLimit(family);
  // Cutting after the sort means the healthiest sites are the ones left out. With 12 sites in the
  // large family, 10 rows are shown and the last line reads "+2 more"; with exactly 10 that line
  // is absent.
  const int shown = std::min(limit, static_cast<int>(sites.size()));
  for (int i = 0; i < shown; ++i)
    layout.rows.push_back(SiteRow::content(sites[static_cast<std::size_t>(i)], entry.date, compact, locale));
  if (static_cast<int>(sites.size()) > limit)
    layout.more = LocaleFormat::fill(localized("+%lld more"),
                                     {LocaleFormat::integer(static_cast<std::int64_t>(sites.size()) - limit, locale)});
  return layout;
}

WebsitesWidgetView::WebsitesWidgetView(const WebsitesEntry& entry, WidgetFamily family, bool updateRequired, QWidget* parent)
    : QWidget(parent), layout_(layout(entry, family, updateRequired, AppLocale::current())) {
  // Only the site list has a summary to announce; for the message bodies it is empty.
  if (layout_.body != Body::sites) return;
  setAccessibleName(QString::fromStdString(layout_.summary));
}

void WebsitesWidgetView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor foreground = palette().color(QPalette::WindowText);
  const QRect box = rect().adjusted(WidgetStyle::kPadding, WidgetStyle::kPadding, -WidgetStyle::kPadding,
                                    -WidgetStyle::kPadding);
  if (layout_.body != Body::sites) {
    ContentUnavailableView::paint(painter, box, layout_.message, foreground);
    return;
  }
  // Applies to all drawing from here on, so header, rows and the last line fade together. The
  // message bodies have returned before this and are drawn at full strength.
  painter.setOpacity(layout_.opacity);
  const QFont caption = UsageFonts::caption();
  const QFont small = UsageFonts::smallCaption();
  // One height serves the header and each row. With a height of 16 and a spacing of 7, the header
  // starts at the top of the box and the rows at 23, 46, 69 and so on below it.
  const int lineHeight = std::max(16, QFontMetrics(caption).height());
  int y = box.top();

  // Header: verdict icon, summary, check time.
  const int iconSize = QFontMetrics(caption).ascent() + 2;
  const QColor iconColor = layout_.hasProblems ? SystemColors::red() : SystemColors::green();
  const QPixmap icon = Symbols::tinted(layout_.hasProblems ? "exclamationmark.triangle.fill" : "checkmark.circle.fill",
                                       QSize(iconSize, iconSize), devicePixelRatioF(), iconColor);
  // Without a pixmap the icon is skipped but its width stays reserved, so the summary does not
  // shift. An icon of 13 in a line of 16 is drawn 1 pixel down.
  if (!icon.isNull()) painter.drawPixmap(box.left(), y + (lineHeight - iconSize) / 2, icon);
  // QRect::right() is the last pixel inside, so one is added to get an exclusive edge. For a box
  // from 16 with width 138 that is 154; a check time 40 wide then starts at 114 and leaves the
  // summary everything up to 110.
  int right = box.right() + 1;
  if (layout_.checked) {
    painter.setFont(small);
    painter.setPen(layout_.stale ? SystemColors::orange() : emphasized(foreground, Emphasis::secondary));
    const QString checked = QString::fromStdString(*layout_.checked);
    const int width = QFontMetrics(small).horizontalAdvance(checked);
    painter.drawText(QRect(right - width, y, width, lineHeight), Qt::AlignRight | Qt::AlignVCenter, checked);
    right -= width + 4;
  }
  QFont summaryFont = caption;
  summaryFont.setWeight(QFont::DemiBold);
  painter.setFont(summaryFont);
  painter.setPen(foreground);
  const int summaryLeft = box.left() + iconSize + 4;
  // The check time is laid out first and keeps its full width, and the summary is elided to what
  // remains. Clamping at zero keeps the width from going negative when the time takes up the line.
  painter.drawText(QRect(summaryLeft, y, std::max(0, right - summaryLeft), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(summaryFont).elidedText(QString::fromStdString(layout_.summary), Qt::ElideRight,
                                                        std::max(0, right - summaryLeft)));
  y += lineHeight + layout_.spacing;

  for (const auto& row : layout_.rows) {
    SiteRow::paint(painter, QRect(box.left(), y, box.width(), lineHeight), row, foreground);
    y += lineHeight + layout_.spacing;
  }
  if (layout_.more) {
    painter.setFont(small);
    painter.setPen(emphasized(foreground, Emphasis::secondary));
    painter.drawText(QRect(box.left(), y, box.width(), QFontMetrics(small).height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(*layout_.more));
  }
}

}  // namespace vesk
