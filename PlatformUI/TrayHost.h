#pragma once
#include <QObject>
#include <functional>
#include <memory>

#include "PlatformUI/Scheduler.h"

namespace vesk {

// Whether the desktop has a tray host, watched until one appears. Desktops start their panel
// after autostarted apps, and GNOME has none without the AppIndicator extension, so items
// wait for becameAvailable(); missing() fires once, a while after the first wait, so the user
// can be told (it is also logged once).
class TrayHost : public QObject {
  Q_OBJECT
 public:
  using Probe = std::function<bool()>;
  static constexpr std::chrono::seconds kPollInterval{2};
  static constexpr std::chrono::seconds kMissingAfter{10};
  static constexpr std::chrono::seconds kSlowPollInterval{10};  // once reported missing

  explicit TrayHost(Scheduler& scheduler, Probe probe, QObject* parent = nullptr);
  ~TrayHost() override;
  // This desktop's tray (QSystemTrayIcon::isSystemTrayAvailable or a StatusNotifierWatcher);
  // the app makes one and hands it to every tray item.
  static std::unique_ptr<TrayHost> forThisMachine(Scheduler& scheduler);

  bool isAvailable();
  // The scheduler it waits on, which the items waiting for it use too.
  Scheduler& scheduler() const { return scheduler_; }
  // Starts watching when no host is there yet; becameAvailable() follows when one appears.
  void waitForHost();
  bool hasReportedMissing() const { return reportedMissing_; }

 signals:
  void becameAvailable();
  void missing();

 private:
  void poll();
  Scheduler& scheduler_;
  Probe probe_;
  std::unique_ptr<Scheduler::Timer> timer_;
  std::optional<Clock::Instant> waitingSince_;
  bool reportedMissing_ = false;
};

}  // namespace vesk
