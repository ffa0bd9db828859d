#pragma once
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/System/MetricIcon.h"
#include "Core/System/SystemReading.h"
#include "Platform/Clock.h"
#include "PlatformUI/StatusItem.h"

namespace vesk {

class Popover;
class MetricTrayModel;

// One metric's tray item: its value drawn in the colour of its level; a click opens the
// metric's detail popover.
class MetricStatusItem : public QObject {
  Q_OBJECT
 public:
  // Builds the content of a metric's detail popover, afresh for every opening
  // (MetricDetailView::factory); none = clicks do nothing.
  using DetailFactory = std::function<QWidget*(SystemMetric metric)>;

  // `clock` times the popover's reopen guard.
  MetricStatusItem(SystemMetric metric, MetricTrayModel& monitor, std::unique_ptr<StatusItem> item,
                   DetailFactory detail, std::shared_ptr<const Clock> clock, QObject* parent = nullptr);
  ~MetricStatusItem() override;

  // Redraws when the text or level of a line changed.
  void render(const std::optional<SystemReading>& reading);
  // Opens the detail under the item with a new view, or closes it when it is open. The
  // monitor hears detailDidOpen before the view exists and detailDidClose once per opening,
  // however the popover closes.
  void togglePopover();
  // Closes the detail, reports it closed and removes the item from the tray.
  void tearDown();

  SystemMetric metric() const { return metric_; }
  StatusItem& item() { return *item_; }
  bool isPopoverShown() const;
  Popover& popover() { return *popover_; }

 private:
  void popoverDidClose();
  void show(const std::vector<MetricIcon::Line>& lines);

  SystemMetric metric_;
  MetricTrayModel& monitor_;
  std::unique_ptr<StatusItem> item_;
  DetailFactory detail_;
  std::unique_ptr<Popover> popover_;
  bool detailOpen_ = false;  // detailDidOpen told, detailDidClose not yet
  std::optional<std::vector<MetricIcon::Line>> shown_;
  std::optional<std::string> pictureKey_;
  std::optional<MetricIcon::ShownValue> lastValue_;
};

}  // namespace vesk
