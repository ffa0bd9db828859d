#pragma once
#include <QObject>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "App/FileLists/CleanupDesktop.h"

namespace vesk {

class CleanupModel;
class CleanupView;
class Defaults;
class DiskGrowthSettings;
class KeptWindow;

// Owns the one "Vesk Cleanup" window: made at the first show() and then only hidden and shown
// again, so the chosen section, the sort settings and the model's results survive closing.
// The window refuses to close while a move or a download removal runs; closing cancels the
// analysis and the detailed measurement, minimizing pauses the measurement and restoring
// resumes it. Its frame is kept in the app's defaults under "VeskCleanup" and restored while it
// lies on a screen. Main thread only.
class CleanupWindowController : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    CleanupModel* model = nullptr;  // required; outlives the controller
    CleanupDesktop desktop;
    Defaults* defaults = nullptr;                  // the app's own; none: always centred at the first size
    std::string locale;                            // of the window's numbers and byte counts
    std::function<QWidget*()> makeHistorySection;  // none: the disk growth section's empty state
    DiskGrowthSettings* history = nullptr;         // its switches; none: recording
  };

  static constexpr const char* kFrameKey = "VeskCleanup";
  static constexpr QSize kSize{800, 700};
  static constexpr QSize kMinimumSize{640, 480};

  explicit CleanupWindowController(Dependencies dependencies, QObject* parent = nullptr);
  ~CleanupWindowController() override;

  // Makes the window on first use, marks it available to the measurement and brings it to the front.
  void show();
  QWidget* window() const;
  CleanupView* view() const { return view_; }

 private:
  void makeWindow();

  Dependencies deps_;
  std::unique_ptr<KeptWindow> window_;
  CleanupView* view_ = nullptr;
};

}  // namespace vesk
