/*
 * Forwards the monitor's link states to the main thread, where the handler is reached through a
 * weak pointer that stop() lets expire.
 */
#include "PlatformUI/NetlinkLinkWatcher.h"

#include "PlatformUI/MainThread.h"

namespace vesk {

NetlinkLinkWatcher::NetlinkLinkWatcher(std::filesystem::path procRoot, std::filesystem::path sysRoot)
    : monitor_(std::move(procRoot), std::move(sysRoot)) {}

NetlinkLinkWatcher::~NetlinkLinkWatcher() { stop(); }

bool NetlinkLinkWatcher::isAvailable() const { return NetworkLinkMonitor::canWatch(); }

void NetlinkLinkWatcher::start(std::function<void(bool)> changed) {
  // A second start keeps the first handler until stop() is called.
  if (changed_) return;
  changed_ = std::make_shared<std::function<void(bool)>>(std::move(changed));
  std::weak_ptr<std::function<void(bool)>> target = changed_;
  monitor_.start([target](bool online) {
    MainThread::post(target, [online](std::function<void(bool)>& handler) { handler(online); });
  });
}

void NetlinkLinkWatcher::stop() {
  if (!changed_) return;
  // Joined before the handler is released, so no new state is posted afterwards.
  monitor_.stop();  // joins the monitor's thread
  changed_.reset();
}

}  // namespace vesk
