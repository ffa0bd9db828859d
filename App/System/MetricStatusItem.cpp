#include "App/System/MetricStatusItem.h"

#include "App/System/MetricIcon.h"
#include "App/System/MetricTrayModel.h"
#include "Platform/HeapTrim.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/Popover.h"

namespace vesk {
MetricStatusItem::MetricStatusItem(SystemMetric metric, MetricTrayModel& monitor, std::unique_ptr<StatusItem> item,
                                   DetailFactory detail, std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent), metric_(metric), monitor_(monitor), item_(std::move(item)), detail_(std::move(detail)),
      popover_(std::make_unique<Popover>(nullptr, std::move(clock))) {
  popover_->setWindowTitle(QString::fromStdString(displayName(metric_)));
  connect(item_.get(), &StatusItem::clicked, this, &MetricStatusItem::togglePopover);
  // A host that shows labels takes the value out of the picture, and the other way round.
  connect(item_.get(), &StatusItem::hostChanged, this, [this] {
    if (shown_) show(*shown_);
  });
  // However the popup closes (a click elsewhere, the item, a teardown), the detail ends.
  connect(popover_.get(), &Popover::closed, this, &MetricStatusItem::popoverDidClose);
}

MetricStatusItem::~MetricStatusItem() { disconnect(popover_.get(), nullptr, this, nullptr); }

bool MetricStatusItem::isPopoverShown() const { return popover_->isVisible(); }

void MetricStatusItem::render(const std::optional<SystemReading>& reading) {
  const auto fresh = MetricIcon::lines(metric_, reading);
  if (reading && fresh != MetricIcon::placeholder()) lastValue_ = MetricIcon::ShownValue{fresh, reading->date};
  auto lines = MetricIcon::held(fresh, reading, lastValue_);
  if (shown_ && MetricIcon::key(*shown_) == MetricIcon::key(lines)) return;
  show(lines);
  shown_ = std::move(lines);
}

void MetricStatusItem::show(const std::vector<MetricIcon::Line>& lines) {
  // Beside a label that shows the value the picture changes only with the level: every new
  // picture costs such a host (GNOME Shell) a fetch and a redraw.
  auto drawn = item_->showsLabel() ? MetricIcon::withoutText(lines) : lines;
  std::string key = MetricIcon::key(drawn);
  if (pictureKey_ != key) {
    pictureKey_ = std::move(key);
    item_->setPicture([metric = metric_, drawn = std::move(drawn)](int side) { return MetricIcon::picture(metric, drawn, side); });
  }
  item_->setLabel(QString::fromStdString(MetricIcon::label(lines)));
  item_->setToolTip(QString::fromStdString(MetricIcon::accessibilityText(metric_, lines)));
  // Shown with its first picture: a tray icon without one would be an empty slot.
  if (!item_->isVisible()) item_->setVisible(true);
}

void MetricStatusItem::togglePopover() {
  if (popover_->isVisible()) {
    popover_->hide();  // popoverDidClose finishes the close
    return;
  }
  // The click on the item that just closed the popup (a click outside it) must not reopen it.
  if (!detail_ || popover_->isReopenGuarded()) return;
  monitor_.detailDidOpen(metric_);
  detailOpen_ = true;
  // A fresh view, and with it a fresh process feed, for every opening.
  // The detail shows a spinner until the monitor's next sample.
  popover_->setContent(detail_(metric_), Popover::Content::grows);
  popover_->showAnchored(item_->geometry());
}

void MetricStatusItem::popoverDidClose() {
  if (!detailOpen_) return;
  detailOpen_ = false;
  // Dropping the view ends what it owned for this opening (its process feed).
  popover_->setContent(nullptr);
  monitor_.detailDidClose(metric_);
  // Once the view is gone (it is deleted from the event loop), its memory goes back too.
  MainThread::post(this, [] { HeapTrim::returnFreePages(); });
}

void MetricStatusItem::tearDown() {
  popover_->hide();
  popoverDidClose();  // when the popup was already closed, nothing is left to report
  item_->setVisible(false);
}

}  // namespace vesk
