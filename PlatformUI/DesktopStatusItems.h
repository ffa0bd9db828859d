#pragma once
#include <QString>
#include <memory>

#include "PlatformUI/StatusItem.h"

namespace vesk {

class TrayHost;

// The status items of this desktop: StatusNotifierItems when a watcher runs on the session bus
// (every current panel), else the XEmbed tray through QSystemTrayIcon (trayer, stalonetray,
// older panels), which also waits for a tray that starts after the app, until a watcher
// appears.
namespace DesktopStatusItems {

// `id` names the item to the host and stays the same across runs ("vesk", "vesk-cpu").
// `host` is the app's tray host, which an XEmbed item waits on; it outlives the item.
std::unique_ptr<StatusItem> make(const QString& id, const QString& title, TrayHost& host);

}  // namespace DesktopStatusItems
}  // namespace vesk
