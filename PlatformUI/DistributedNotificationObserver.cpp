/*
 * Turns D-Bus signals and file changes in a container folder into callbacks by name. onSignal()
 * and readEvents() both end in hint(), which schedules one deliver() per name; deliver() then runs
 * the observers. Hints for names without observers are dropped. inotify watches folders here, so a
 * file is followed through its parent and recognised by its entry name.
 */
#include "PlatformUI/DistributedNotificationObserver.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstring>

#include "Platform/DistributedNotifications.h"
#include "Platform/InotifyEvents.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

namespace vesk {

namespace {
const Log& log() {
  static const Log instance("Notifications");
  return instance;
}
// IN_ONLYDIR makes the kernel refuse a path that is not a folder.
constexpr uint32_t kFolderEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;
}  // namespace

DistributedNotificationObserver::DistributedNotificationObserver(QDBusConnection bus, std::filesystem::path container,
                                                                 Scheduler& scheduler, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), container_(std::move(container)), scheduler_(scheduler) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Without inotify the object still works on D-Bus signals alone; addWatch() then returns at
  // once.
  if (inotify_ < 0) {
    log().error(std::string("Cannot watch the shared container: ") + std::strerror(errno));
    return;
  }
  notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

DistributedNotificationObserver::~DistributedNotificationObserver() {
  // The notifier is a child object and outlives this body, so it is switched off before its
  // descriptor is closed.
  if (notifier_) notifier_->setEnabled(false);
  if (inotify_ >= 0) ::close(inotify_);
}

void DistributedNotificationObserver::observe(const std::string& name, std::function<void()> callback) {
  auto& callbacks = observers_[name];
  // Only the first observer of a name connects the signal, as a repeated connection would call the
  // slot again for each message. The empty service name accepts any sender.
  if (callbacks.empty() && bus_.isConnected()) {
    const QString member = QString::fromStdString(DistributedNotifications::memberName(name));
    bus_.connect(QString(), DistributedNotifications::kObjectPath, DistributedNotifications::kInterface, member, this,
                 SLOT(onSignal(QDBusMessage)));
  }
  callbacks.push_back(std::move(callback));
}

void DistributedNotificationObserver::watchFile(const std::string& name, const std::string& relativePath) {
  const bool folder = relativePath.ends_with('/');
  // relative_path() drops a leading slash; joined as it is, "/x" would replace the container path
  // instead of extending it.
  const std::filesystem::path path = container_ / std::filesystem::path(relativePath).relative_path();
  const auto target = folder ? path.parent_path() : path;  // "Sessions/" → …/Sessions
  // The entry in its parent announces creation, deletion or replacement of the file or folder;
  // a folder's own events announce changes of its entries.
  watches_.push_back({name, target.parent_path(), target.filename().string()});
  addWatch(target.parent_path());
  if (folder) {
    watches_.push_back({name, target, {}});
    addWatch(target);
  }
}

void DistributedNotificationObserver::addWatch(const std::filesystem::path& folder) {
  if (inotify_ < 0) return;
  // Several watches can share a folder, such as two files in the container, and one inotify watch
  // serves them all.
  for (const auto& [wd, known] : folders_)
    if (known == folder) return;
  if (folder == container_) {
    try {
      Paths::createPrivateDirectory(container_);
    } catch (const std::exception& error) {
      log().error(std::string("Cannot create the shared container: ") + error.what());
    }
  }
  const int wd = inotify_add_watch(inotify_, folder.c_str(), kFolderEvents);
  // A failed watch is not recorded, so a later addWatch() for the same folder tries again.
  if (wd >= 0) folders_[wd] = folder;
  // A folder that does not exist yet is picked up when its parent reports it.
}

void DistributedNotificationObserver::readEvents() {
  InotifyEvents::drain(inotify_, [this](const inotify_event& event) {
    // An overflow event belongs to no watch descriptor, so it must be handled before the lookup
    // below, which would discard it.
    if (event.mask & IN_Q_OVERFLOW) {  // events were lost: any name may have changed
      for (const auto& watch : watches_) hint(watch.name);
      return;
    }
    auto folder = folders_.find(event.wd);
    if (folder == folders_.end()) return;
    // The kernel has removed this watch, for example because the folder was deleted. Forgetting it
    // lets addWatch() accept the same path when the folder returns.
    if (event.mask & IN_IGNORED) {
      folders_.erase(folder);
      return;
    }
    // An event about the folder itself carries no name. The entry is then empty and matches only
    // the watches that take any entry.
    const std::string entry = event.len ? std::string(event.name) : std::string();
    const auto path = folder->second;
    for (const auto& watch : watches_) {
      if (watch.folder != path || (!watch.entry.empty() && watch.entry != entry)) continue;
      hint(watch.name);
    }
    // A watched folder that appeared (again) gets its watch.
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && (event.mask & IN_ISDIR))
      for (const auto& watch : watches_)
        if (watch.entry.empty() && watch.folder == path / entry) addWatch(watch.folder);
  });
}

void DistributedNotificationObserver::onSignal(const QDBusMessage& message) {
  const std::string member = message.member().toStdString();
  // Signals carry the member name, so each observed name is converted and compared; all that match
  // are hinted.
  for (const auto& [name, callbacks] : observers_)
    if (DistributedNotifications::memberName(name) == member) hint(name);
}

void DistributedNotificationObserver::hint(const std::string& name) {
  // A timer already pending covers this hint too. Later hints do not push it back, so a steady
  // stream of changes cannot delay delivery forever.
  if (!observers_.contains(name) || pending_[name]) return;
  pending_[name] = scheduler_.schedule(kCoalesce, kCoalesce / 2, [this, name] { deliver(name); });
}

void DistributedNotificationObserver::deliver(const std::string& name) {
  pending_[name].reset();
  // Copy: a callback may add observers.
  const auto callbacks = observers_[name];
  for (const auto& callback : callbacks) callback();
}

}  // namespace vesk
