#include "PlatformUI/DesktopStatusItems.h"

#include <QDBusConnection>

#include "PlatformUI/StatusNotifierItem.h"
#include "PlatformUI/TrayStatusItem.h"

namespace vesk::DesktopStatusItems {

std::unique_ptr<StatusItem> make(const QString& id, const QString& title) {
  if (StatusNotifierItem::watcherAvailable(QDBusConnection::sessionBus()))
    return std::make_unique<StatusNotifierItem>(id, title);
  return std::make_unique<TrayStatusItem>();
}

}  // namespace vesk::DesktopStatusItems
