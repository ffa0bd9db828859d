#pragma once
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <string>

class QWidget;

namespace vesk {

class AccountModel;
class AppController;
class ConnectionWatchdog;
class Defaults;
class AlertNotifier;
class DiskGrowthSettings;
class SettingsSync;
class SystemMonitor;
class TelegramModel;

// The settings window: six tabs over the app's services, made at the first show() and kept
// (closing only hides it), 580 × 560, not resizable. It opens centred, or where it was last
// closed while that place is on a screen. Main thread only.
class SettingsWindowController : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    AppController* controller = nullptr;  // all required
    SettingsSync* sync = nullptr;
    SystemMonitor* monitor = nullptr;
    ConnectionWatchdog* watchdog = nullptr;
    AlertNotifier* desktopAlerts = nullptr;
    DiskGrowthSettings* diskGrowth = nullptr;
    AccountModel* account = nullptr;
    TelegramModel* telegram = nullptr;
    Defaults* defaults = nullptr;  // remembers where the window was; none = always centred
    std::function<void(const QUrl&)> openURL;
    // Asks the user for the sync folder; none = cancelled.
    std::function<QString(QWidget* parent, const QString& current)> chooseFolder;
    std::function<std::chrono::system_clock::time_point()> now;
    std::string latencyHost;
    std::string version;
    long long build = 0;
    // The Websites tab's content (required).
    std::function<QWidget*()> makeWebsitesTab;
    // The About tab's update row and release notes (required; UpdatesFeature makes them).
    std::function<QWidget*()> makeUpdateStatus;
    std::function<QWidget*()> makeReleaseNotes;
  };

  static constexpr int kWidth = 580;
  static constexpr int kHeight = 560;
  static constexpr int kAccountTab = 2;
  static constexpr const char* kOriginKey = "settingsWindowOrigin";
  static constexpr const char* kTabTitles[] = {"General", "Menu bar", "Account", "Websites", "Notifications", "About"};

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
