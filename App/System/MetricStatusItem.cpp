#include "App/System/MetricStatusItem.h"

#include "App/System/MetricIcon.h"
#include "App/System/SystemMonitor.h"
#include "PlatformUI/Popover.h"

namespace vesk {
namespace {
// Pictures are drawn at twice the logical size so hosts that scale them stay sharp.
constexpr qreal kDevicePixelRatio = 2;
}  // namespace

MetricStatusItem::MetricStatusItem(SystemMetric metric, SystemMonitor& monitor, std::unique_ptr<StatusItem> item,
                                   DetailFactory detail, QObject* parent)
    : QObject(parent), metric_(metric), monitor_(monitor), item_(std::move(item)), detail_(std::move(detail)),
      popover_(std::make_unique<Popover>()) {
  connect(item_.get(), &StatusItem::clicked, this, &MetricStatusItem::togglePopover);
  // However the popup closes (a click elsewhere, the item, a teardown), the detail ends.
  connect(popover_.get(), &Popover::closed, this, &MetricStatusItem::popoverDidClose);
  item_->setVisible(true);
}

MetricStatusItem::~MetricStatusItem() { disconnect(popover_.get(), nullptr, this, nullptr); }

bool MetricStatusItem::isPopoverShown() const { return popover_->isVisible(); }

void MetricStatusItem::render(const std::optional<SystemReading>& reading) {
  const auto lines = MetricIcon::lines(metric_, reading);
  std::string key = MetricIcon::key(lines);
  if (renderedKey_ == key) return;
  renderedKey_ = std::move(key);
  item_->setImage(MetricIcon::image(metric_, lines, kDevicePixelRatio));
  item_->setToolTip(QString::fromStdString(MetricIcon::accessibilityText(metric_, lines)));
}

void MetricStatusItem::togglePopover() {
  if (popover_->isVisible()) {
    popover_->hide();
    return;
  }
  if (!detail_) return;
  monitor_.detailDidOpen(metric_);
  // A fresh view, and with it a fresh process feed, for every opening.
  popover_->setContent(detail_(metric_, monitor_));
  popover_->toggle(*item_);
  if (!popover_->isVisible()) popoverDidClose();  // the click only closed it
}

void MetricStatusItem::popoverDidClose() {
  popover_->setContent(nullptr);
  monitor_.detailDidClose(metric_);
}

void MetricStatusItem::tearDown() {
  popover_->hide();  // reports the detail closed
  monitor_.detailDidClose(metric_);
  item_->setVisible(false);
}

}  // namespace vesk
