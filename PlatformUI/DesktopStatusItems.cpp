/*
 * Chooses the kind of status item from whether a watcher is on the session bus at the moment of
 * the call. Without one, the tray item is wrapped together with a factory for its later
 * replacement.
 */
#include "PlatformUI/DesktopStatusItems.h"

#include <QDBusConnection>

#include "PlatformUI/FallbackStatusItem.h"
#include "PlatformUI/StatusNotifierItem.h"
#include "PlatformUI/TrayHost.h"
#include "PlatformUI/TrayStatusItem.h"

namespace vesk::DesktopStatusItems {

std::unique_ptr<StatusItem> make(const QString& id, const QString& title, TrayHost& host) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  Scheduler& scheduler = host.scheduler();
  if (StatusNotifierItem::watcherAvailable(bus))
    return std::make_unique<StatusNotifierItem>(id, title, StatusNotifierItem::sessionBus(), scheduler);
  // The factory can run after make() has returned, so it holds copies of `id` and `title`; the
  // scheduler is held by reference and must outlive the item.
  return std::make_unique<FallbackStatusItem>(
      std::make_unique<TrayStatusItem>(host),
      [id, title, &scheduler] {
        return std::make_unique<StatusNotifierItem>(id, title, StatusNotifierItem::sessionBus(), scheduler);
      },
      bus);
}

}  // namespace vesk::DesktopStatusItems
