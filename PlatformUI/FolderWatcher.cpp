/*
 * Turns raw inotify events into calls of one callback. watch() fills a map from watch descriptor
 * to folder, and readEvents(), woken by the Qt event loop when the descriptor becomes readable,
 * looks each event up there to name its folder. Without an inotify descriptor no notifier exists
 * and watch() returns false.
 */
#include "PlatformUI/FolderWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>

#include "Platform/InotifyEvents.h"

namespace vesk {
namespace {
// IN_ONLYDIR makes adding a watch fail for a path that is not a directory.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF |
                             IN_MOVE_SELF | IN_ONLYDIR;
}  // namespace

FolderWatcher::FolderWatcher(Changed changed, QObject* parent) : QObject(parent), changed_(std::move(changed)) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

FolderWatcher::~FolderWatcher() {
  // The notifier goes first, so it never polls a closed descriptor.
  delete notifier_;
  if (inotify_ >= 0) ::close(inotify_);
}

bool FolderWatcher::watch(const std::vector<std::filesystem::path>& folders) {
  if (inotify_ < 0) return false;
  // Each removal queues an IN_IGNORED; readEvents() no longer finds that descriptor and drops it.
  for (const auto& [descriptor, folder] : watches_) inotify_rm_watch(inotify_, descriptor);
  watches_.clear();
  for (const auto& folder : folders) {
    const int descriptor = inotify_add_watch(inotify_, folder.c_str(), kEvents);
    if (descriptor >= 0) watches_[descriptor] = folder;
  }
  return true;
}

void FolderWatcher::readEvents() {
  std::vector<std::pair<std::filesystem::path, std::string>> events;
  InotifyEvents::drain(inotify_, [&](const inotify_event& event) {
    // An overflow belongs to no watch, so every folder is reported with an empty entry.
    if (event.mask & IN_Q_OVERFLOW) {
      for (const auto& [descriptor, folder] : watches_) events.emplace_back(folder, std::string());
      return;
    }
    auto it = watches_.find(event.wd);
    if (it == watches_.end()) return;
    // The kernel has already dropped this watch.
    if (event.mask & IN_IGNORED) {
      events.emplace_back(it->second, std::string());
      watches_.erase(it);
      return;
    }
    events.emplace_back(it->second, event.len ? std::string(event.name) : std::string());
  });
  // The callback may change the watched set; it runs after the events were read.
  for (const auto& [folder, entry] : events) changed_(folder, entry);
}

}  // namespace vesk
