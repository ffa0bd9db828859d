#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "App/FileLists/CleanupDesktop.h"
#include "App/Cleanup/CleanupModel.h"
#include "App/Storage/StorageMeasurementController.h"

class QWidget;

namespace vesk {

class CleanupWindowController;
class Defaults;
class DiskGrowthSettings;
class PowerProfileWatcher;

// The cleanup window as one feature of the app: the detailed measurement, the cleanup engine
// and the other analyses behind one model, and the window over them, all made when the window
// is first opened. The shell hands open() to the Disk detail and asks isMoving() before it quits.
// Main thread only.
class CleanupFeature : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    std::function<StorageMeasurementController::Dependencies()> measurement;  // required
    // The analyses over the measurement made from `measurement`; required.
    std::function<CleanupModel::Dependencies(StorageMeasurementController&)> analyses;
    CleanupDesktop desktop;
    Defaults* defaults = nullptr;                  // the app's own: the window's frame
    std::function<std::string()> locale;           // the window's; required
    std::function<QWidget*()> makeHistorySection;  // none: the disk growth section's empty state
    // The disk growth history's switches, read by the footer; none: recording.
    DiskGrowthSettings* history = nullptr;

    // This machine's measurement and services on the main loop's `scheduler`; the file manager
    // through `revealer`, folders and the Trash through `workspace`, the frame in `defaults` (all
    // four outlive the feature).
    static Dependencies forThisMachine(FileRevealer& revealer, const Workspace& workspace, Defaults& defaults,
                                       Scheduler& scheduler,
                                       std::shared_ptr<const PowerProfileWatcher> powerProfile,
                                       std::shared_ptr<CleanupRegistry> registry);
  };

  explicit CleanupFeature(Dependencies dependencies, QObject* parent = nullptr);
  ~CleanupFeature() override;

  // Opens the one window (made on first use) and brings it to the front.
  void open();
  // open(), for the Disk detail's "Cleanup…" button.
  std::function<void()> opener();
  // A move to the Trash or a download removal runs: the app must not quit now.
  bool isMoving() const;

  CleanupModel* model() const { return model_.get(); }
  CleanupWindowController* window() const { return window_.get(); }

 private:
  Dependencies deps_;
  std::unique_ptr<StorageMeasurementController> measurement_;
  std::unique_ptr<CleanupModel> model_;
  std::unique_ptr<CleanupWindowController> window_;
};

}  // namespace vesk
