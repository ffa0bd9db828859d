#pragma once
#include <QObject>

#include <memory>
#include <vector>

#include "App/Settings/SettingsPage.h"

class QWidget;

namespace vesk {

class Defaults;
class KeptWindow;

// The settings window: the tabs its features hand over, made at the first show() and kept
// (closing only hides it), 580 × 560, not resizable. It opens centred, or where it was last
// closed while that place is on a screen. Escape and Ctrl+W close it (KeptWindow). Main thread
// only.
class SettingsWindowController : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    std::vector<SettingsPage> pages;  // the tabs, in order
    Defaults* defaults = nullptr;     // remembers where the window was; none = always centred
  };

  static constexpr int kWidth = 580;
  static constexpr int kHeight = 560;
  static constexpr const char* kOriginKey = "settingsWindowOrigin";

  explicit SettingsWindowController(Dependencies dependencies, QObject* parent = nullptr);
  ~SettingsWindowController() override;

  // Shows the window, making it on first use, and brings it to the front.
  void show();
  // The window once made.
  QWidget* window() const;

 private:
  void makeWindow();
  Dependencies deps_;
  std::unique_ptr<KeptWindow> window_;
};

}  // namespace vesk
