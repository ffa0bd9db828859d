/*
 * Shows the root volume's usage and transfer rates, two buttons that open other windows, and the
 * top processes. Each set of inputs goes through apply, which has model turn it into plain values
 * and copies them into the widgets. The volume name and the check behind the uninstall button take
 * another path: they run as background work whenever the card is shown, and their results update
 * the widgets directly. The constructor wires that path in two steps, the second wrapping the
 * first.
 */
#include "App/System/Detail/DiskDetail.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/System/Detail/DetailSection.h"
#include "Shared/Style/DetailStyle.h"
#include "Shared/Style/FaintPanel.h"
#include "App/System/Detail/HistoryCharts.h"
#include "App/System/Detail/RateLegend.h"
#include "App/System/Detail/TopProcessesSection.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "Platform/VolumeLabels.h"
#include "PlatformUI/Symbols.h"

namespace vesk {

// A determinate bar of the used fraction, tinted with the usage colour.
class VolumeUsageBar : public QWidget {
 public:
  VolumeUsageBar() {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void set(double fraction, QColor tint) {
    fraction_ = drawnFraction(fraction);
    tint_ = std::move(tint);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height makes the ends full semicircles: 3 pixels for the 6 pixel bar.
    const double radius = height() / 2.0;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(track, DetailStyle::quaternary(palette()));
    // The fill is a plain rectangle, so the clip gives it the track's round ends. At width 200 a
    // fraction of 0.25 fills the first 50 pixels.
    painter.setClipPath(track);
    painter.fillRect(QRectF(0, 0, width() * fraction_, height()), tint_);
  }

 private:
  double fraction_ = 0;
  QColor tint_ = SystemColors::blue();
};

namespace {

// The rounded panel behind the volume card; it tells when it is shown so the card can refresh.
class Card : public FaintPanel {
 public:
  Card() : FaintPanel(0.4) {}
  std::function<void()> onShow;

 protected:
  void showEvent(QShowEvent*) override {
    if (onShow) onShow();
  }
};

// Shows or hides a part that comes and goes while the popover is open. Once shown it keeps its
// room when hidden: the popover is held at its panel's edge, so a part that left would move
// the buttons on the far side of it from under the pointer.
void setPresent(QWidget* part, bool present) {
  if (present) {
    QSizePolicy policy = part->sizePolicy();
    // Set only on the way to being shown, so a part that has never been present takes no room at
    // all.
    policy.setRetainSizeWhenHidden(true);
    part->setSizePolicy(policy);
  }
  part->setVisible(present);
}

}  // namespace

// The child widgets start without parents and are adopted as they enter the layouts below. Several
// members are held as QWidget pointers, so the casts elsewhere in this class rely on the concrete
// types created here.
DiskDetail::DiskDetail(std::shared_ptr<const VolumeLabels> labels, Actions actions, QWidget* parent)
    : MetricContent(parent),
      labels_(std::move(labels)),
      card_(new Card),
      name_(DetailStyle::plainLabel({}, DetailStyle::withWeight(DetailStyle::callout(), QFont::DemiBold))),
      writeLegend_(new RateLegend(DetailPalette::upload())),
      readLegend_(new RateLegend(DetailPalette::download())),
      chart_(new MirroredRateChart(false, 54)),
      bar_(new VolumeUsageBar),
      freeLabel_(DetailStyle::plainLabel({}, DetailStyle::callout())),
      percentLabel_(DetailStyle::plainLabel({}, DetailStyle::monospacedDigits(DetailStyle::callout()))),
      temperature_(new RowList) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  auto* card = new QVBoxLayout(card_);
  card->setContentsMargins(10, 10, 10, 10);
  card->setSpacing(10);
  card->addWidget(name_);
  auto* rates = new QHBoxLayout;
  rates->setSpacing(10);
  auto* legends = new QVBoxLayout;
  legends->setSpacing(6);
  legends->addWidget(writeLegend_);
  legends->addWidget(readLegend_);
  rates->addLayout(legends);
  rates->addWidget(chart_, 1);
  card->addLayout(rates);
  card->addWidget(bar_);
  auto* space = new QHBoxLayout;
  space->addWidget(freeLabel_);
  space->addStretch(1);
  space->addWidget(percentLabel_);
  card->addLayout(space);
  card->addWidget(temperature_);
  static_cast<Card*>(card_)->onShow = [this] {
    // The name is read when the card comes on screen, not on every sample, and off the main
    // thread: finding it walks the device links.
    reads_.run(this, [labels = labels_](std::stop_token) { return rootVolumeName(*labels); }, [this](QString name) {
      volumeName_ = std::move(name);
      static_cast<QLabel*>(name_)->setText(volumeName_);
    });
  };
  stack->addWidget(card_);
  const std::pair<const char*, std::function<void()>> windows[] = {
      {"Cleanup\u2026", std::move(actions.openCleanup)},
      {"Uninstall applications\u2026", std::move(actions.openUninstaller)}};
  const char* symbols[] = {"sparkles.rectangle.stack", "app.badge.checkmark"};
  const char* names[] = {"cleanup", "uninstall"};
  for (std::size_t i = 0; i < std::size(windows); ++i) {
    auto* button = new QPushButton(symbol(QString::fromLatin1(symbols[i])), DetailText::tr(windows[i].first));
    // The name is what findChild uses below to get the uninstall button back, so the two strings
    // must stay equal.
    button->setObjectName(QString::fromLatin1(names[i]));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setEnabled(static_cast<bool>(windows[i].second));
    connect(button, &QPushButton::clicked, this, [open = windows[i].second] {
      if (open) open();
    });
    stack->addWidget(button);
  }
  // Without a check this block is skipped, and the uninstall button stays visible whatever is
  // installed.
  if (auto check = std::move(actions.uninstallerHasApplications)) {
    auto* uninstall = findChild<QPushButton*>(QStringLiteral("uninstall"));
    // A caller that shares no flag gets a private one starting at false: the button begins hidden
    // and the answer is not carried over to another detail.
    auto offered = actions.uninstallerOffered ? std::move(actions.uninstallerOffered) : std::make_shared<bool>(false);
    setPresent(uninstall, *offered);
    auto& onShow = static_cast<Card*>(card_)->onShow;
    // The capture moves the earlier function out before the assignment replaces it, so the name
    // lookup survives as readName and runs first on each showing.
    onShow = [this, readName = std::move(onShow), check = std::move(check), offered = std::move(offered),
              button = QPointer<QPushButton>(uninstall)] {
      readName();
      // check is passed as a copy and kept, because it is asked again the next time the card is
      // shown.
      reads_.run(this, check, [button, offered](bool found) {
        *offered = found;
        // The shared flag is written before this test, so the answer is kept even when the button
        // is already gone.
        if (button) setPresent(button, found);
      });
    };
  }
  stack->addWidget(new TopProcessesSection);
}

double DiskDetail::usedFraction(const DiskUsage& disk) {
  if (disk.total == 0) return 0;
  // The values are unsigned, so subtracting an available size above the total would wrap to a huge
  // number; that case counts as nothing used. With 500 in total and 125 available, 375 / 500 gives
  // 0.75.
  const uint64_t used = disk.available < disk.total ? disk.total - disk.available : 0;
  return static_cast<double>(used) / static_cast<double>(disk.total);
}

QColor DiskDetail::usageColor(const DiskUsage& disk) {
  if (disk.total == 0) return SystemColors::blue();
  return DetailPalette::forLevel(fractionLevel(usedFraction(disk)));
}

// Works from its arguments alone and touches no widget. The histories are filled in even without a
// disk reading; hasDisk then stays false and the other fields keep their defaults.
DiskDetail::Model DiskDetail::model(const DetailInputs& inputs, const QString& volumeName) {
  Model model;
  model.readHistory = inputs.rates(RateSeries::diskRead);
  model.writeHistory = inputs.rates(RateSeries::diskWrite);
  if (!inputs.reading.disk) return model;
  const auto& disk = *inputs.reading.disk;
  const auto& locale = inputs.locale;
  model.hasDisk = true;
  model.volumeName = volumeName;
  // A rate that is not known yet is passed on as 0, so the legends receive a number in every case.
  model.writeRate = disk.writeRate.value_or(0);
  model.readRate = disk.readRate.value_or(0);
  model.usedFraction = usedFraction(disk);
  model.usageColor = usageColor(disk);
  // The placeholders are filled in order: available space first, then the total.
  model.freeText = DetailText::fromStd(LocaleFormat::fill(
      localized("Free %@ of %@"), {MetricFormat::fileBytes(disk.available, locale), MetricFormat::fileBytes(disk.total, locale)}));
  model.percentText = DetailText::percent(model.usedFraction, locale);
  // Needs both a temperature reading and a value for the storage device; otherwise the row stays
  // empty and apply hides it.
  if (inputs.reading.temperatures && inputs.reading.temperatures->ssd) {
    model.temperature = RowModel{DetailText::tr("Disk temperature"),
                                 DetailText::celsius(inputs.reading.temperatures->ssd, locale), std::nullopt};
  }
  return model;
}

QString DiskDetail::rootVolumeName(const VolumeLabels& labels) {
  const auto label = labels.labelOf("/");
  return label ? QString::fromStdString(*label) : DetailText::tr("Filesystem Root");
}

void DiskDetail::apply(const DetailInputs& inputs) {
  // The current name goes into the model, but the name label is not set here; the lookup started
  // by the card's show event writes it.
  const Model next = model(inputs, volumeName_);
  card_->setVisible(next.hasDisk);
  // Only the card disappears, while the buttons and the process list remain. Its widgets keep
  // their last values, and when a disk reading returns the card is shown again, which repeats the
  // background reads.
  if (!next.hasDisk) return;
  static_cast<RateLegend*>(writeLegend_)->setValue(next.writeRate);
  static_cast<RateLegend*>(readLegend_)->setValue(next.readRate);
  // Read comes before write here, the reverse of the order in which the legends are stacked.
  chart_->setSeries(next.readHistory, next.writeHistory);
  bar_->set(next.usedFraction, next.usageColor);
  static_cast<QLabel*>(freeLabel_)->setText(next.freeText);
  static_cast<QLabel*>(percentLabel_)->setText(next.percentText);
  // A hidden row keeps its last reading, and so its height.
  if (next.temperature) temperature_->setRows({*next.temperature});
  setPresent(temperature_, next.temperature.has_value());
}

}  // namespace vesk
