/*
 * Builds one row of the website list: status dot, name, address, optional summary, and the
 * controls for the site. The constructor does all the work and takes the state as a snapshot, so a
 * later state needs a new row. Edit and History call the functions passed in, while the checkbox
 * and Remove go straight to the monitor with a copy of the site. The monitor is captured by
 * reference and must outlive the row.
 */
#include "App/Websites/SiteRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/Websites/SiteStatusDot.h"
#include "App/Websites/SiteSummary.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk {

// A disabled site shows the unknown dot whatever its last health was, so an old result does not
// pass for a current one.
SiteState::Health SiteRow::dotHealth(const MonitoredSite& site, const SiteState& state) {
  return site.isEnabled ? state.health : SiteState::Health::unknown();
}

SiteRow::SiteRow(const MonitoredSite& site, const SiteState& state, WebsiteMonitor& monitor,
                 std::function<void()> showHistory, std::function<void()> edit, Dates::Date now,
                 const std::string& locale, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("site.") + QString::fromStdString(site.id.text()));
  const QColor foreground = palette().color(QPalette::WindowText);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 2, 0, 2);
  line->setSpacing(10);
  line->addWidget(new SiteStatusDot(dotHealth(site, state), this), 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = new QLabel(this);
  QFont medium = name->font();
  medium.setWeight(QFont::Medium);
  name->setFont(medium);
  UsageFonts::setText(name, site.displayName(), foreground);
  name->setObjectName(QStringLiteral("name"));
  texts->addWidget(name);
  auto* address = new QLabel(this);
  address->setFont(UsageFonts::caption());
  const QString url = QString::fromStdString(site.url.text());
  // Plain text keeps the label from reading markup in an address, which its automatic mode could
  // do.
  address->setTextFormat(Qt::PlainText);
  // Shortens to 260 pixels in the middle, so both the host and the end of the path stay readable;
  // the tooltip has the full address. It measures with the caption font, which therefore has to be
  // set first.
  address->setText(QFontMetrics(address->font()).elidedText(url, Qt::ElideMiddle, 260));
  address->setToolTip(url);
  QPalette secondary = address->palette();
  secondary.setColor(QPalette::WindowText, emphasized(foreground, Emphasis::secondary));
  address->setPalette(secondary);
  texts->addWidget(address);
  // Without a summary the line is left out and the row is lower.
  if (auto summary = SiteSummary::text(state, now, locale)) {
    auto* line3 = new QLabel(this);
    line3->setObjectName(QStringLiteral("summary"));
    line3->setFont(UsageFonts::caption());
    UsageFonts::setText(line3, *summary, emphasized(foreground, Emphasis::tertiary));
    texts->addWidget(line3);
  }
  line->addLayout(texts, 1);

  // Makes the three icon buttons alike. They carry no text, so the translated label serves as
  // tooltip and accessible name.
  auto button = [this, foreground](const char* symbol, const char* label, const char* objectName) {
    auto* out = new QToolButton(this);
    out->setAutoRaise(true);
    out->setObjectName(QString::fromLatin1(objectName));
    out->setIcon(QIcon(Symbols::tinted(QString::fromLatin1(symbol), QSize(14, 14), devicePixelRatioF(), foreground)));
    out->setToolTip(QString::fromStdString(localized(label)));
    out->setAccessibleName(out->toolTip());
    return out;
  };
  auto* editButton = button("pencil", "Edit", "edit");
  // The function is called without a check, and an empty std::function would throw on the click,
  // so the caller has to pass a real one. The same holds for showHistory.
  connect(editButton, &QToolButton::clicked, this, [edit = std::move(edit)] { edit(); });
  line->addWidget(editButton);
  auto* historyButton = button("chart.xyaxis.line", "History", "history");
  connect(historyButton, &QToolButton::clicked, this, [showHistory = std::move(showHistory)] { showHistory(); });
  line->addWidget(historyButton);
  enabled_ = new QCheckBox(this);
  enabled_->setObjectName(QStringLiteral("enabled"));
  enabled_->setAccessibleName(QString::fromStdString(localized("Enabled")));
  // Set before the signal is connected; otherwise building a row for an enabled site would already
  // call setEnabled on the monitor.
  enabled_->setChecked(site.isEnabled);
  connect(enabled_, &QCheckBox::toggled, this, [&monitor, site](bool on) { monitor.setEnabled(on, site); });
  line->addWidget(enabled_);
  auto* removeButton = button("trash", "Remove", "remove");
  // Acts at once, without asking the user to confirm here.
  connect(removeButton, &QToolButton::clicked, this, [&monitor, site] { monitor.remove(site); });
  line->addWidget(removeButton);
}

}  // namespace vesk
