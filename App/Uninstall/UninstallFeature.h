#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "App/Uninstall/UninstallDesktop.h"
#include "App/Uninstall/UninstallModel.h"

namespace vesk {

class Defaults;
class UninstallWindowController;
struct AppEnvironment;

// The uninstaller's window as one feature of the app: its model over this machine's
// installation folders and engine, and the window over it, both made when the window is first
// opened and kept until the app quits. The shell hands opener() to the Disk detail and asks
// isRemoving() before it quits. Main thread only.
class UninstallFeature : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    std::function<UninstallModel::Dependencies()> model;  // required; called at the first opening
    UninstallDesktop desktop;
    Defaults* defaults = nullptr;         // the app's own: the window's frame
    std::function<std::string()> locale;  // the window's; required

    // This user's folders and engine, from the app's environment (which outlives the feature):
    // its file manager, desktop, settings, move lock and clock.
    static Dependencies forThisMachine(const AppEnvironment& environment);
  };

  // The app's: this machine's (Dependencies::forThisMachine).
  explicit UninstallFeature(const AppEnvironment& environment, QObject* parent = nullptr);
  explicit UninstallFeature(Dependencies dependencies, QObject* parent = nullptr);
  ~UninstallFeature() override;

  // Opens the one window (made on first use) and brings it to the front.
  void open();
  // open(), for the Disk detail's "Uninstall applications…" button.
  std::function<void()> opener();
  // For the Disk detail: whether an installation folder holds an application, the listing the
  // window would show (blocks; call it off the main thread). Without one there is nothing to
  // uninstall and the button is not offered.
  std::function<bool(std::stop_token)> applicationsCheck() const;
  // A removal runs: the app must not quit now.
  bool isRemoving() const;

  UninstallModel* model() const { return model_.get(); }
  // What the window's model is made of (the engine with its move lock).
  const Dependencies& dependencies() const { return deps_; }
  UninstallWindowController* window() const { return window_.get(); }

 private:
  Dependencies deps_;
  std::unique_ptr<UninstallModel> model_;
  std::unique_ptr<UninstallWindowController> window_;
};

}  // namespace vesk
