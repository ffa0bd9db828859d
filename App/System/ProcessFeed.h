#pragma once
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "App/System/TopProcessesSampler.h"
#include "Core/System/ProcessUsage.h"
#include "Core/System/SystemMetric.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Observable.h"

namespace vesk {

class PeriodicTask;
class Scheduler;

// The top-process list behind one open detail popover. run() refreshes `processes` on the
// main thread while the popover shows: the measuring happens on the feed's own queue, then a
// pause (5 s for memory, 2 s otherwise) before the next pass. cancel() ends the loop; a pass
// in flight is cut short and its list dropped. Every opening of a popover makes a new feed.
class ProcessFeed : public QObject {
  Q_OBJECT

 public:
  using Maker = std::function<std::unique_ptr<ProcessFeed>(SystemMetric)>;

  // `scheduler` times the pauses between passes.
  ProcessFeed(SystemMetric metric, std::unique_ptr<TopProcessesSampler> sampler, Scheduler& scheduler,
              QObject* parent = nullptr);
  // A feed of this machine's processes for each opening of a detail.
  static Maker forThisMachine(Scheduler& scheduler);
  ~ProcessFeed() override;

  SystemMetric metric() const { return metric_; }
  // None until the first pass has finished; heaviest first, at most 8 rows.
  const std::optional<std::vector<ProcessUsage>>& processes() const { return processes_.get(); }

  void run();
  void cancel();
  bool isRunning() const;

  // The pause after a pass of `metric`.
  static std::chrono::seconds pause(SystemMetric metric);

 signals:
  void processesChanged();

 private:
  void makeLoop();

  SystemMetric metric_;
  Observable<std::optional<std::vector<ProcessUsage>>> processes_;
  Scheduler& scheduler_;
  std::unique_ptr<TopProcessesSampler> sampler_;
  unsigned long long generation_ = 0;  // tells a finished pass whether its loop was cancelled
  std::unique_ptr<PeriodicTask> loop_;
  // Declared after what its passes use: destroyed first, it cancels a pass in flight and
  // waits for it.
  BackgroundWork work_{"app.halvendrik.Vesk.processes"};
  BackgroundWork::Handle pass_;
};

}  // namespace vesk
