/*
 * Shows one site's history in a dialog that is rebuilt as a whole whenever something changes. The
 * first show event requests the summary; until it arrives, rebuild shows a busy bar in place of
 * the sections. The answer, a change of range and the monitor's statesChanged signal all lead back
 * to rebuild, which replaces body_ and fills it through header, tiles, responseTimes and outages.
 * What must outlast a rebuild, such as the chosen range and the summary, is therefore kept in
 * members and not in widgets.
 */
#include "App/Websites/SiteHistoryView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Websites/ResponseTimeChart.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/LocalizedText.h"
#include "PlatformUI/Symbols.h"
#include "PlatformUI/WidgetSwap.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/FaintPanel.h"
#include "Shared/Style/SystemColors.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk {
namespace {

// The parent may be left out: the layout a label is added to gives it one once that layout belongs
// to a widget.
QLabel* plainLabel(const std::string& value, QFont font, const QColor& color, QWidget* parent = nullptr) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  UsageFonts::setText(label, value, color);
  return label;
}

// Scales the application's default font, so headings follow the size the user has set.
QFont sized(double factor, QFont::Weight weight = QFont::Normal) {
  QFont font;
  font.setPointSizeF(font.pointSizeF() * factor);
  font.setWeight(weight);
  return font;
}


}  // namespace

SiteHistoryView::SiteHistoryView(const MonitoredSite& site, WebsiteMonitor& monitor, std::string locale, QWidget* parent)
    : QDialog(parent), site_(site), monitor_(monitor), locale_(std::move(locale)) {
  setWindowTitle(QString::fromStdString(site_.displayName()));
  setFixedWidth(kWidth);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(20, 20, 20, 20);
  column_->setSpacing(16);
  // The header reads the last check from the monitor, so a state change has to redraw it. The
  // rebuild below gives the dialog its first content before the summary is requested.
  connect(&monitor_, &WebsiteMonitor::statesChanged, this, &SiteHistoryView::rebuild);
  rebuild();
}

std::string SiteHistoryView::uptimeText(std::optional<double> fraction, const std::string& locale) {
  if (!fraction) return "\u2013";
  return LocaleFormat::percentWithFraction(*fraction, 0, 2, locale);
}

// The limits are tested from the highest down on the unrounded fraction: 0.995 misses 0.999,
// passes 0.99 and is orange.
QColor SiteHistoryView::uptimeColor(std::optional<double> fraction, const QColor& foreground) {
  if (!fraction) return emphasized(foreground, Emphasis::secondary);
  if (*fraction >= 0.999) return SystemColors::green();
  if (*fraction >= 0.99) return SystemColors::orange();
  return SystemColors::red();
}

std::string SiteHistoryView::durationText(const SiteIncident& incident, const std::string& locale) {
  if (!incident.ended) return localized("ongoing");
  // Part seconds are cut off, then the minimum applies: an outage of 20 s is given as 60 s, as is
  // one whose end lies before its start.
  auto length = std::chrono::duration_cast<std::chrono::seconds>(*incident.ended - incident.started);
  return LocaleFormat::duration(std::max(length, std::chrono::seconds(60)), 2, locale);
}

void SiteHistoryView::setRange(Range range) {
  // Clicking the segment already chosen also arrives here and must not rebuild the dialog.
  if (range == range_) return;
  range_ = range;
  rebuild();
}

void SiteHistoryView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time the dialog appears again. The flag is set before the request,
  // so a second one cannot start while the first is pending.
  if (requested_) return;
  requested_ = true;
  QPointer<SiteHistoryView> self(this);
  monitor_.historySummary(site_, [self](std::optional<SiteHistorySummary> answer) {
    // The dialog may be gone when the answer comes.
    if (!self) return;
    // A failed request stores an empty summary, not none, because rebuild takes a missing summary
    // as still loading.
    self->summary_ = answer.value_or(SiteHistorySummary{});
    self->rebuild();
  });
}

// Retires the old body and builds a new one. body_ has to be replaced before the section builders
// run, since they use it as the parent of their widgets. On the first call it is still null.
void SiteHistoryView::rebuild() {
  WidgetSwap::retire(*column_, body_);
  body_ = new QWidget(this);
  auto* layout = new QVBoxLayout(body_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(header());
  // tiles, responseTimes and outages read summary_ without a check, so they may be called only in
  // the branch where it is set.
  if (!summary_) {
    auto* busy = new QProgressBar(body_);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setObjectName(QStringLiteral("loading"));
    auto* frame = new QWidget(body_);
    frame->setMinimumHeight(200);
    auto* center = new QVBoxLayout(frame);
    center->addWidget(busy, 0, Qt::AlignCenter);
    layout->addWidget(frame);
  } else {
    layout->addWidget(tiles());
    layout->addWidget(responseTimes());
    layout->addWidget(outages());
    auto* note = plainLabel(localized("The Vesk server checks around the clock, even while this computer sleeps."),
                            UsageFonts::caption(), emphasized(palette().color(QPalette::WindowText), Emphasis::secondary));
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* done = new QPushButton(localizedText("Done"), body_);
  done->setObjectName(QStringLiteral("done"));
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(done);
  layout->addLayout(buttons);
  column_->addWidget(body_);
}

QWidget* SiteHistoryView::header() {
  auto* box = new QWidget(body_);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  const QColor foreground = palette().color(QPalette::WindowText);
  const QColor secondary = emphasized(foreground, Emphasis::secondary);
  layout->addWidget(plainLabel(site_.displayName(), sized(1.25, QFont::DemiBold), foreground));
  layout->addWidget(plainLabel(site_.url.text(), UsageFonts::caption(), secondary));
  // A site without a result yet gets no line for the last check.
  if (const auto& result = monitor_.state(site_).lastResult) {
    auto* last = plainLabel(LocaleFormat::fill(localized("Last check %@"),
                                               {LocaleFormat::dateTime(result->date, "yMMMdjms", locale_)}),
                            UsageFonts::caption(), secondary);
    last->setObjectName(QStringLiteral("lastCheck"));
    layout->addWidget(last);
  }
  return box;
}

// Builds three tiles of equal width. An absent uptime still gets its tile, with a dash in the
// secondary colour, so the row keeps its shape.
QWidget* SiteHistoryView::tiles() {
  auto* row = new QWidget(body_);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  const QColor foreground = palette().color(QPalette::WindowText);
  const std::pair<const char*, std::optional<double>> values[] = {
      {"24 h", summary_->uptimeDay}, {"7 d", summary_->uptimeWeek}, {"30 d", summary_->uptimeMonth}};
  for (const auto& [label, value] : values) {
    auto* tile = new FaintPanel(0.5, row);
    tile->setObjectName(QStringLiteral("uptime.") + QString::fromUtf8(label));
    auto* stack = new QVBoxLayout(tile);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(2);
    stack->addWidget(plainLabel(label, UsageFonts::caption(), emphasized(foreground, Emphasis::secondary)));
    auto* figure = plainLabel(uptimeText(value, locale_), sized(1.5, QFont::DemiBold), uptimeColor(value, foreground));
    figure->setObjectName(QStringLiteral("value"));
    stack->addWidget(figure);
    // Joins period and figure, so a screen reader can announce the tile as one phrase.
    tile->setAccessibleName(QString::fromUtf8(label) + QStringLiteral(" ") + figure->text());
    layout->addWidget(tile, 1);
  }
  return row;
}

// Puts the range buttons above either the chart or a placeholder. The buttons are created anew on
// each rebuild and take their checked state from range_.
QWidget* SiteHistoryView::responseTimes() {
  auto* section = new QWidget(body_);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->addWidget(plainLabel(localized("Response time"), sized(1.0, QFont::DemiBold), palette().color(QPalette::WindowText)));
  top->addStretch(1);
  // A button group is exclusive by default, so one segment stays checked even when it is clicked
  // again.
  auto* group = new QButtonGroup(section);
  for (auto [label, value] : {std::pair{"24 h", Range::day}, std::pair{"7 d", Range::week}}) {
    auto* segment = new QPushButton(QString::fromUtf8(label), section);
    segment->setCheckable(true);
    segment->setChecked(range_ == value);
    segment->setObjectName(QStringLiteral("range.") + QString::fromUtf8(label));
    group->addButton(segment);
    // The click changes range_ through setRange, whose rebuild then replaces this button along
    // with the rest of the body.
    connect(segment, &QPushButton::clicked, this, [this, value = value] { setRange(value); });
    top->addWidget(segment);
  }
  layout->addLayout(top);
  const auto& series = range_ == Range::week ? summary_->latencyWeek : summary_->latencyDay;
  // The choice depends on the selected series alone: an empty day shows the placeholder even when
  // the week has data.
  if (series.empty()) {
    auto* empty = plainLabel(localized("No data yet"), font(), emphasized(palette().color(QPalette::WindowText), Emphasis::secondary));
    empty->setObjectName(QStringLiteral("noData"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(120);
    layout->addWidget(empty);
  } else {
    auto* chart = new ResponseTimeChart(series, locale_, section);
    chart->setObjectName(QStringLiteral("chart"));
    layout->addWidget(chart);
  }
  return section;
}

// Lists the incidents in the order the summary holds them, one row each, with start and reason at
// the left and the length at the right.
QWidget* SiteHistoryView::outages() {
  auto* section = new QWidget(body_);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  const QColor foreground = palette().color(QPalette::WindowText);
  const QColor secondary = emphasized(foreground, Emphasis::secondary);
  layout->addWidget(plainLabel(localized("Outages"), sized(1.0, QFont::DemiBold), foreground));
  if (summary_->incidents.empty()) {
    auto* none = plainLabel(localized("No outages recorded"), font(), secondary);
    none->setObjectName(QStringLiteral("noOutages"));
    layout->addWidget(none);
  }
  for (const auto& incident : summary_->incidents) {
    auto* row = new QWidget(section);
    row->setObjectName(QStringLiteral("incident.") + QString::number(incident.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // A missing end marks an outage that still lasts; it turns both the icon and the length red.
    const bool ongoing = !incident.ended;
    auto* icon = new QLabel(row);
    icon->setPixmap(Symbols::tinted(ongoing ? QStringLiteral("exclamationmark.octagon.fill") : QStringLiteral("checkmark.circle"),
                                    QSize(14, 14), devicePixelRatioF(), ongoing ? SystemColors::red() : secondary));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(plainLabel(LocaleFormat::dateTime(incident.started, "dMMMjm", locale_), font(), foreground));
    texts->addWidget(plainLabel(incident.reason, UsageFonts::caption(), secondary));
    // The labels in texts get the row as their parent here, when their layout joins the row's.
    line->addLayout(texts, 1);
    auto* length = plainLabel(durationText(incident, locale_), font(), ongoing ? SystemColors::red() : foreground);
    length->setObjectName(QStringLiteral("duration"));
    line->addWidget(length, 0, Qt::AlignTop);
    layout->addWidget(row);
  }
  return section;
}

}  // namespace vesk
