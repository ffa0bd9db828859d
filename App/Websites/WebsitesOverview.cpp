/*
 * Turns the monitor's sites and states into the overview's websites block. The static functions
 * work out what to show from the monitor and a given time, and the constructor lays their results
 * out as widgets. The block is drawn once and connects to no signal of the monitor, so showing
 * newer states takes a new widget. One `now` serves all texts of a block, which keeps them
 * consistent with each other.
 */
#include "App/Websites/WebsitesOverview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "App/Websites/SiteStatusDot.h"
#include "App/Websites/SiteSummary.h"
#include "Core/Text/LocaleFormat.h"
#include "Core/WebsitesSnapshot/SiteDetail.h"
#include "Platform/StringTable.h"
#include "Shared/Style/SymbolText.h"
#include "Shared/Style/UsageStyle.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk {
namespace {

QLabel* label(const std::string& text, const QFont& font, const QColor& color, QWidget* parent) {
  // The certificate's padlock in a site's status is drawn by us where the fonts lack it.
  auto* out = new SymbolLabel(parent);
  out->setFont(font);
  UsageFonts::setText(out, text, color);
  return out;
}

}  // namespace

bool WebsitesOverview::isShown(const WebsiteMonitor& monitor) {
  return monitor.cloud().isSignedIn() && !monitor.sites().empty();
}

// Disabled sites and sites without a result are passed over. With enabled sites checked at 10:00
// and 10:05 and a disabled one at 10:10, the answer is 10:05. It is empty when no enabled site has
// a result, and the header then leaves the time out.
std::optional<Dates::Date> WebsitesOverview::lastChecked(const WebsiteMonitor& monitor) {
  std::optional<Dates::Date> latest;
  for (const auto& site : monitor.sites()) {
    if (!site.isEnabled) continue;
    auto found = monitor.states().find(site.id);
    if (found == monitor.states().end() || !found->second.lastResult) continue;
    const auto date = found->second.lastResult->date;
    if (!latest || date > *latest) latest = date;
  }
  return latest;
}

// Before the first result there is nothing to describe, so a dash stands in. Otherwise the state
// is first turned into a snapshot entry, and the text is made from that entry's fields.
std::string WebsitesOverview::detail(const MonitoredSite& site, const SiteState& state, Dates::Date now) {
  if (!state.lastResult) return "\u2013";
  const auto entry = WebsitesSnapshot::Site::of(site, state, std::nullopt);
  return SiteDetail::text(entry.health, entry.failedStatusCode, entry.latencyMs, entry.certificateExpiry, now);
}

// Keeps the monitor's order and drops disabled sites. As isShown counts disabled sites too, the
// result can be empty while the block is shown, which leaves the header alone.
std::vector<WebsitesOverview::Row> WebsitesOverview::rows(const WebsiteMonitor& monitor, Dates::Date now,
                                                          const std::string& locale) {
  std::vector<Row> out;
  for (const auto& site : monitor.sites()) {
    if (!site.isEnabled) continue;
    const SiteState state = monitor.state(site);
    // A state without a summary gives an empty tooltip text, for which Qt shows no tooltip.
    out.push_back({site.id, site.displayName(), state.health, detail(site, state, now), state.health.isDown(),
                   SiteSummary::text(state, now, locale).value_or("")});
  }
  return out;
}

WebsitesOverview::WebsitesOverview(const WebsiteMonitor& monitor, Dates::Date now, const std::string& locale,
                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("websites"));
  const QColor text = palette().color(QPalette::WindowText);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* header = new QHBoxLayout;
  QFont headerFont = UsageFonts::caption();
  headerFont.setWeight(QFont::DemiBold);
  header->addWidget(label(localized("Websites"), headerFont, UsageStyle::color(UsageStyle::Tone::secondary, text), this));
  header->addStretch(1);
  if (auto checked = lastChecked(monitor)) {
    auto* when = label(LocaleFormat::fill(localized("checked %@"), {SiteDetail::checkedTime(*checked, now, locale)}),
                       UsageFonts::smallCaption(), UsageStyle::color(UsageStyle::Tone::tertiary, text), this);
    when->setObjectName(QStringLiteral("lastChecked"));
    header->addWidget(when);
  }
  column->addLayout(header);

  const QFont detailFont = UsageFonts::smallCaption();
  for (const auto& row : rows(monitor, now, locale)) {
    auto* line = new QWidget(this);
    // The object name carries the site's id, so a row can be found even when two sites have the
    // same name.
    line->setObjectName(QStringLiteral("site.") + QString::fromStdString(row.id.text()));
    line->setToolTip(QString::fromStdString(row.tooltip));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SiteStatusDot(row.dot, line));
    // The name takes the spare width through its stretch of 1, which pushes the status to the
    // right edge.
    auto* name = label(row.name, UsageFonts::caption(), text, line);
    name->setObjectName(QStringLiteral("name"));
    layout->addWidget(name, 1);
    auto* status = label(row.detail, detailFont,
                         row.isDown ? UsageStyle::color(UsageStyle::Tone::red, text)
                                    : UsageStyle::color(UsageStyle::Tone::secondary, text),
                         line);
    status->setObjectName(QStringLiteral("detail"));
    layout->addWidget(status);
    column->addWidget(line);
  }
}

}  // namespace vesk
