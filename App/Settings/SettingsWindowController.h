#pragma once
#include <QObject>
#include <QPointer>

#include <vector>

#include "App/Settings/SettingsPage.h"

class QWidget;

namespace vesk {

class Defaults;

// The settings window: the tabs its features hand over, made at the first show() and kept
// (closing only hides it), 580 × 560, not resizable. It opens centred, or where it was last
// closed while that place is on a screen. Main thread only.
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
  QWidget* window() const { return window_; }

 private:
  QWidget* makeWindow();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void rememberOrigin();
  Dependencies deps_;
  QPointer<QWidget> window_;
};

}  // namespace vesk
