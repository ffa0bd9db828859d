/*
 * Polls a probe until a tray host turns up, then emits becameAvailable() and stops. waitForHost()
 * arms a timer, and poll() either ends the wait or calls waitForHost() to arm the next one. The
 * start time lasts across those rounds, so the delay before missing() counts from the first.
 */
#include "PlatformUI/TrayHost.h"

#include <QSystemTrayIcon>

#include "Platform/Log.h"
#include "PlatformUI/StatusNotifierItem.h"

namespace vesk {

TrayHost::TrayHost(Scheduler& scheduler, Probe probe, QObject* parent)
    : QObject(parent), scheduler_(scheduler), probe_(std::move(probe)) {}

TrayHost::~TrayHost() = default;

std::unique_ptr<TrayHost> TrayHost::forThisMachine(Scheduler& scheduler) {
  // A StatusNotifierWatcher counts: the items move over to it (FallbackStatusItem).
  return std::make_unique<TrayHost>(scheduler, [] {
    return QSystemTrayIcon::isSystemTrayAvailable() || StatusNotifierItem::watcherAvailable(QDBusConnection::sessionBus());
  });
}

bool TrayHost::isAvailable() { return probe_(); }

void TrayHost::waitForHost() {
  // A pending timer means the watch already runs, so several items can ask and share it.
  if (timer_) return;
  if (!waitingSince_) waitingSince_ = scheduler_.clock().continuous();
  const std::chrono::seconds interval = reportedMissing_ ? kSlowPollInterval : kPollInterval;
  timer_ = scheduler_.schedule(interval, interval / 4, [this] { poll(); });
}

void TrayHost::poll() {
  // Cleared first, or waitForHost() below would take the wait as still pending and polling would
  // stop.
  timer_.reset();
  if (probe_()) {
    waitingSince_.reset();
    emit becameAvailable();
    return;
  }
  // The flag is not reset when a host appears, so a later wait stays silent and polls every 10
  // seconds instead of 2.
  if (!reportedMissing_ && scheduler_.clock().continuous() - *waitingSince_ >= kMissingAfter) {
    reportedMissing_ = true;
    Log("StatusItem").notice(
        "No system tray found; status items appear once the desktop offers one "
        "(on GNOME, enable the AppIndicator extension).");
    emit missing();
  }
  waitForHost();
}

}  // namespace vesk
