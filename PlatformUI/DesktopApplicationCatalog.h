#pragma once
#include <QObject>

#include <filesystem>
#include <map>
#include <memory>

#include "PlatformUI/ApplicationCatalog.h"
#include "PlatformUI/BackgroundWork.h"

class QSocketNotifier;

namespace vesk {

// The catalog of this desktop: the .desktop files and mimeapps.list files along the XDG
// folders, read on a worker at construction and again whenever inotify reports a change of a
// desktop entry, a mimeapps.list or a folder in the folders they come from. Lookups answer from
// the last complete read, so a change shows once its read has finished. Main thread.
class DesktopApplicationCatalog final : public QObject, public ApplicationCatalog {
  Q_OBJECT
 public:
  explicit DesktopApplicationCatalog(DesktopEntries::Directories directories, QObject* parent = nullptr);
  ~DesktopApplicationCatalog() override;
  static std::shared_ptr<DesktopApplicationCatalog> forThisMachine();

  // Whether an entry of a watched folder can change an answer.
  static bool matters(std::string_view name, bool isFolder);

  bool isAvailable() const override { return current_ != nullptr; }
  std::optional<DesktopEntry> application(std::string_view id) const override;
  std::optional<DesktopEntry> schemeHandler(std::string_view scheme) const override;

 signals:
  // After each completed read.
  void changed();

 private:
  void reload();
  // Watches exactly `folders`; true when a folder was not watched before.
  bool watch(const std::vector<std::filesystem::path>& folders);
  void readEvents();

  DesktopEntries::Directories directories_;
  std::shared_ptr<const DesktopEntries::Catalog> current_;
  int inotify_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::map<std::filesystem::path, int> watches_;
  bool reading_ = false;
  bool staleAgain_ = false;
  BackgroundWork work_{"app.halvendrik.Vesk.applications"};  // destroyed (joined) first
};

}  // namespace vesk
