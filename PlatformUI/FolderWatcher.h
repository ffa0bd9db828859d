#pragma once
#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

class QSocketNotifier;

namespace vesk {

// Hears, through inotify, that entries of some folders were created, written, renamed or
// removed, and calls `changed(folder, entry)` on the main thread for each such event (entry
// empty when the folder itself went away or the kernel dropped events). Folders that do not
// exist are skipped; call watch() again once they may exist.
class FolderWatcher : public QObject {
  Q_OBJECT
 public:
  using Changed = std::function<void(const std::filesystem::path& folder, const std::string& entry)>;

  explicit FolderWatcher(Changed changed, QObject* parent = nullptr);
  ~FolderWatcher() override;

  // Replaces the watched set with `folders`. False when inotify is unavailable.
  bool watch(const std::vector<std::filesystem::path>& folders);
  void clear() { watch({}); }

 private:
  void readEvents();

  Changed changed_;
  int inotify_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::map<int, std::filesystem::path> watches_;  // watch descriptor → folder
};

}  // namespace vesk
