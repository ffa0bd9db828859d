#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "App/System/Detail/DetailInputs.h"
#include "App/System/Detail/DiskDetail.h"
#include "App/System/Detail/HandoffButtons.h"
#include "App/System/ProcessFeed.h"
#include "App/System/SpeedTest.h"

class QLabel;
class QPushButton;

namespace vesk {

class ConnectionWatchdog;
class InsightsSection;
class NetworkProbe;
class VolumeLabels;

// Where the detail popover reads the monitor: the inputs of a metric once a sample for its open
// detail has arrived, and a signal for every change.
class DetailSource {
 public:
  virtual ~DetailSource() = default;
  // None until the monitor holds a reading that is ready for this metric's detail.
  virtual std::optional<DetailInputs> inputs(SystemMetric metric) const = 0;
  // Calls `changed` on the main thread after each change while `receiver` lives.
  virtual void observe(QObject* receiver, std::function<void()> changed) = 0;
};

// The popover content of one metric: its title, the insights, the metric's own detail and a
// button that opens the desktop's system monitor. 300 points wide; it owns the top-process
// feed of this opening and runs it while it is on screen.
class MetricDetailView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;
  static constexpr int kPadding = 14;

  struct Dependencies {
    ConnectionWatchdog* watchdog = nullptr;  // none: no connection verdict
    HandoffButtons::Dependencies handoff;    // its workspace also opens the system monitor
    std::shared_ptr<const VolumeLabels> volumeLabels;  // names the disk detail's volume
    std::shared_ptr<NetworkProbe> probe;               // the network detail's latency and public address
    ProcessFeed::Maker processFeed;                    // a new top-process list at each opening
    DiskDetail::Actions disk;                          // the disk detail's cleanup and uninstaller windows
    Scheduler* scheduler = nullptr;                    // the network detail's refreshes
    SpeedTest::Start speedTest;                        // the network detail's speed test
  };

  MetricDetailView(SystemMetric metric, DetailSource& source, Dependencies dependencies,
                   std::unique_ptr<ProcessFeed> feed, QWidget* parent = nullptr);
  ~MetricDetailView() override;

  // What a metric's tray item builds at each opening (MetricStatusItem::DetailFactory): a view
  // over `source` with a new process feed. `source` must outlive the items.
  static std::function<QWidget*(SystemMetric)> factory(DetailSource& source, Dependencies dependencies);
  // The content view of a metric.
  static MetricContent* makeContent(SystemMetric metric, const Dependencies& dependencies, const std::string& locale);
  // The system monitor to open: the first installed of the usual desktop ones.
  static std::vector<std::string> systemMonitorIds();

  SystemMetric metric() const { return metric_; }
  bool isShowingSpinner() const;
  InsightsSection* insights() const { return insights_; }
  MetricContent* content() const { return content_; }
  ProcessFeed* feed() const { return feed_.get(); }
  // Opens the first installed system monitor; says below the button why when none opens.
  void openSystemMonitor();
  // Whether the button shows: hidden once the installed applications are known to hold none.
  bool offersSystemMonitor() const;
  // Redraws from the source now.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  SystemMetric metric_;
  DetailSource& source_;
  QPointer<ConnectionWatchdog> watchdog_;
  std::shared_ptr<const Workspace> workspace_;
  std::unique_ptr<ProcessFeed> feed_;
  std::string locale_;
  bool refreshPending_ = false;
  QWidget* spinner_;
  QWidget* ready_;
  InsightsSection* insights_;
  QPushButton* monitorButton_ = nullptr;
  QLabel* monitorFailure_ = nullptr;
  MetricContent* content_;
};

}  // namespace vesk
