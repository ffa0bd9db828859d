/*
 * Keeps an in-memory snapshot of the desktop entries and replaces it when inotify reports a
 * relevant change. reload reads on a worker; its delivery on the main thread swaps current_, moves
 * the watches to the folders that read came from and emits changed. readEvents turns later events
 * into another reload, while reading_ and staleAgain_ keep a single read in flight. Lookups answer
 * none until the first delivery.
 */
#include "PlatformUI/DesktopApplicationCatalog.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>

#include "Platform/InotifyEvents.h"
#include "Platform/Log.h"

namespace vesk {
namespace {

// Entries created, removed, renamed or written; a folder that goes away.
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

DesktopApplicationCatalog::DesktopApplicationCatalog(DesktopEntries::Directories directories, QObject* parent)
    : QObject(parent), directories_(std::move(directories)) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ >= 0) {
    notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DesktopApplicationCatalog::readEvents);
  } else {
    Log("applications").notice("Application changes cannot be watched; installed applications are read once");
  }
  reload();
}

DesktopApplicationCatalog::~DesktopApplicationCatalog() {
  // Deleted by hand because QObject would delete this child only after the destructor body, when
  // the descriptor it watches is already closed.
  delete notifier_;
  if (inotify_ >= 0) ::close(inotify_);
}

std::shared_ptr<DesktopApplicationCatalog> DesktopApplicationCatalog::forThisMachine() {
  return std::make_shared<DesktopApplicationCatalog>(DesktopEntries::Directories::fromEnvironment());
}

bool DesktopApplicationCatalog::matters(std::string_view name, bool isFolder) {
  // An event about the watched folder itself carries no name, so an empty one counts. The suffix
  // test also accepts desktop-specific names such as gnome-mimeapps.list.
  return isFolder || name.empty() || name.ends_with(".desktop") || name.ends_with("mimeapps.list");
}

std::optional<DesktopEntry> DesktopApplicationCatalog::application(std::string_view id) const {
  return current_ ? current_->find(id) : std::nullopt;
}

std::optional<DesktopEntry> DesktopApplicationCatalog::schemeHandler(std::string_view scheme) const {
  return current_ ? current_->schemeHandler(scheme) : std::nullopt;
}

void DesktopApplicationCatalog::reload() {
  // A burst of changes (a package install) costs at most one read after the running one.
  if (reading_) {
    staleAgain_ = true;
    return;
  }
  reading_ = true;
  // The worker gets its own copy of the directories and returns a const catalog, so it touches no
  // member of this object.
  work_.run(
      this,
      [directories = directories_](std::stop_token) {
        return std::make_shared<const DesktopEntries::Catalog>(DesktopEntries::Catalog::read(directories));
      },
      [this](std::shared_ptr<const DesktopEntries::Catalog> catalog) {
        // Cleared first: the reload below would otherwise find a read running, set staleAgain_ and
        // start nothing.
        reading_ = false;
        const bool first = current_ == nullptr;
        current_ = std::move(catalog);
        // A folder watched only now may have changed after it was read: read once more.
        if (watch(current_->sources()) && !first) staleAgain_ = true;
        emit changed();
        if (staleAgain_) {
          // Ten changes during one read leave one flag and cost one more read; clearing it before
          // that read lets it gather its own changes.
          staleAgain_ = false;
          reload();
        }
      });
}

bool DesktopApplicationCatalog::watch(const std::vector<std::filesystem::path>& folders) {
  if (inotify_ < 0) return false;
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (std::find(folders.begin(), folders.end(), it->first) != folders.end()) {
      ++it;
      continue;
    }
    inotify_rm_watch(inotify_, it->second);
    it = watches_.erase(it);
  }
  bool added = false;
  for (const auto& folder : folders) {
    if (watches_.contains(folder)) continue;
    const int wd = inotify_add_watch(inotify_, folder.c_str(), kFolderEvents | IN_ONLYDIR);
    // A folder that cannot be watched, such as a missing one, is not stored, so the watch is tried
    // again after the next read.
    if (wd < 0) continue;
    watches_.emplace(folder, wd);
    added = true;
  }
  return added;
}

void DesktopApplicationCatalog::readEvents() {
  bool stale = false;
  InotifyEvents::drain(inotify_, [this, &stale](const inotify_event& event) {
    // The kernel sends IN_IGNORED when a watch ends, whether the folder went away or watch()
    // removed it. Dropping the entry lets the next watch() add the folder again.
    if (event.mask & IN_IGNORED) {
      std::erase_if(watches_, [&event](const auto& watch) { return watch.second == event.wd; });
      stale = true;
      return;
    }
    const std::string_view name = event.len ? std::string_view(event.name) : std::string_view();
    // An overflow means events were lost, so a change is assumed.
    if ((event.mask & IN_Q_OVERFLOW) || matters(name, event.mask & IN_ISDIR)) stale = true;
  });
  if (stale) reload();
}

}  // namespace vesk
