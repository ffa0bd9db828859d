#pragma once
#include <QObject>
#include <QSize>
#include <memory>
#include <string>

#include "App/Uninstall/UninstallDesktop.h"

class QWidget;

namespace vesk {

class Defaults;
class KeptWindow;
class UninstallModel;
class UninstallView;

// Owns the one "Uninstall applications" window: made at the first show() and then only hidden
// and shown again with the same view and model. Each showing scans for applications while no
// scan has succeeded yet. The window refuses to close while a removal runs; closing cancels a
// scan or preview and withdraws a pending confirmation. Its frame is kept under "VeskUninstall".
// Main thread only.
class UninstallWindowController : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    UninstallModel* model = nullptr;  // required; outlives the controller
    UninstallDesktop desktop;
    Defaults* defaults = nullptr;  // the app's own; none: always centred at the first size
    std::string locale;            // fixed when the window is made
  };

  static constexpr const char* kFrameKey = "VeskUninstall";
  static constexpr QSize kSize{800, 700};
  static constexpr QSize kMinimumSize{640, 480};

  explicit UninstallWindowController(Dependencies dependencies, QObject* parent = nullptr);
  ~UninstallWindowController() override;

  // Makes the window on first use and brings it to the front.
  void show();
  QWidget* window() const;
  UninstallView* view() const { return view_; }

 private:
  Dependencies deps_;
  std::unique_ptr<KeptWindow> window_;
  UninstallView* view_ = nullptr;
};

}  // namespace vesk
