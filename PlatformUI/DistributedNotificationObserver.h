#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlatformUI/Scheduler.h"

class QSocketNotifier;

namespace vesk {

// Hears the notifications vesk-hook and the widget host post (DistributedNotifications::post):
// the D-Bus signal, and — for posters without a session bus — a change of the container files
// that belong to the name. Both are only hints; observers re-read and validate the files.
// A burst (the file rename plus the signal, several hook runs) reaches each observer once,
// kCoalesce after the first hint.
class DistributedNotificationObserver : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kCoalesce{150};

  DistributedNotificationObserver(QDBusConnection bus, std::filesystem::path container,
                                  Scheduler& scheduler, QObject* parent = nullptr);
  ~DistributedNotificationObserver() override;

  // Container entries whose change announces `name`: a file ("claude-limits.json") or, with a
  // trailing slash, a folder whose entries change ("Sessions/"). Relative to the container.
  void watchFile(const std::string& name, const std::string& relativePath);
  // Calls `callback` on the main thread whenever `name` is posted.
  void observe(const std::string& name, std::function<void()> callback);

 private slots:
  void onSignal(const QDBusMessage& message);

 private:
  struct Watch {
    std::string name;
    std::filesystem::path folder;  // watched folder
    std::string entry;             // entry of that folder; empty = any entry
  };
  void hint(const std::string& name);
  void deliver(const std::string& name);
  void readEvents();
  void addWatch(const std::filesystem::path& folder);

  QDBusConnection bus_;
  std::filesystem::path container_;
  Scheduler& scheduler_;
  std::map<std::string, std::vector<std::function<void()>>> observers_;
  std::map<std::string, std::unique_ptr<Scheduler::Timer>> pending_;
  std::vector<Watch> watches_;
  std::map<int, std::filesystem::path> folders_;  // inotify watch descriptor → folder
  int inotify_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vesk
