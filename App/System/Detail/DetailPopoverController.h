#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>

#include "Core/System/SystemMetric.h"

class QWidget;

namespace vesk {

class ConnectionWatchdog;
class DetailSource;
class MetricDetailView;

// Opens a metric's detail popover under its tray item. Each opening gets a new view (and so a
// new process feed); the monitor is told when a detail opens and closes.
class DetailPopoverController : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void(SystemMetric)> didOpen;   // SystemMonitor::detailDidOpen
    std::function<void(SystemMetric)> didClose;  // SystemMonitor::detailDidClose
  };

  DetailPopoverController(DetailSource& source, ConnectionWatchdog* watchdog, Hooks hooks, QObject* parent = nullptr);
  ~DetailPopoverController() override;

  // Shows the popover of `metric` below `anchor` (the tray item's place on screen), or near the
  // pointer when the desktop does not say where the item is. Clicking the item of the open
  // popover again closes it.
  void show(SystemMetric metric, std::optional<QRect> anchor);
  void close();

  // Where a popover of `size` goes: centred below the anchor (above it when the anchor sits at
  // the bottom of the screen), kept inside `screen`.
  static QRect placement(QSize size, QRect anchor, QRect screen);

  MetricDetailView* view() const { return view_; }
  std::optional<SystemMetric> openMetric() const { return openMetric_; }

 signals:
  void closed(SystemMetric metric);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void finish();

  DetailSource& source_;
  QPointer<ConnectionWatchdog> watchdog_;
  Hooks hooks_;
  QPointer<QWidget> window_;
  MetricDetailView* view_ = nullptr;
  std::optional<SystemMetric> openMetric_;
};

}  // namespace vesk
