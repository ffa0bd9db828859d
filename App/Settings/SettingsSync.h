#pragma once
#include <QObject>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "App/Settings/SyncedSettingsSource.h"
#include "Core/Settings/SyncedSettingsFile.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/PeriodicTask.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/Service.h"

namespace vesk {

class Defaults;
class FolderWatcher;
class Log;

// Keeps the synced settings equal on the user's machines through "Vesk/settings.json" in a
// folder that the user's sync client keeps in step (Nextcloud, Syncthing, Dropbox, a network
// home). A pass reads the file off the main thread, lets SettingsSyncPolicy decide, and then
// uploads (a temporary file renamed over the target), applies the file's settings, or does
// nothing. Passes run at start, every 300 s, when the folder reports a change of the file, and
// `uploadDelay` after the last local change. Only "settings.json" itself is ever read: the
// conflict copies sync clients leave beside it are not the settings file. The "Vesk" folder is
// held by its descriptor for every read, temporary file and rename; one that is a link or not a
// folder is refused (lastError) and nothing is written. Main thread only.
class SettingsSync : public QObject, public Service {
  Q_OBJECT
 public:
  using Date = std::chrono::system_clock::time_point;

  static constexpr const char* kEnabledKey = "iCloudSettingsSyncEnabled";
  static constexpr const char* kSyncedAtKey = "settingsSyncedAt";
  static constexpr const char* kChangedAtKey = "settingsChangedAt";
  static constexpr const char* kDeviceIDKey = "settingsSyncDeviceID";
  static constexpr const char* kFolderKey = "settingsSyncFolder";
  static constexpr const char* kFolderName = "Vesk";
  static constexpr const char* kFileName = "settings.json";
  static constexpr std::chrono::seconds kLoopInterval{300};
  static constexpr std::chrono::seconds kLoopTolerance{30};
  // A settings file is a few hundred bytes; anything past this is not one.
  static constexpr std::size_t kMaxFileBytes = 64u << 10;

  struct Dependencies {
    SyncedSettingsSource* source = nullptr;  // required
    Defaults* defaults = nullptr;            // the app's own settings; required
    Scheduler* scheduler = nullptr;          // required; its clock dates the changes
    std::chrono::milliseconds uploadDelay{2000};
  };

  explicit SettingsSync(Dependencies dependencies, QObject* parent = nullptr);
  ~SettingsSync() override;

  void start() override;
  void stop() override;

  bool isEnabled() const { return isEnabled_; }
  // Stored on every assignment; switching on starts a pass at once.
  void setEnabled(bool enabled);
  // A sync folder is chosen and exists. Says nothing about the file.
  bool isAvailable() const;
  const std::filesystem::path& syncFolder() const { return syncFolder_; }
  // Stores the folder the sync client keeps in step (empty = none) and syncs with it.
  void setSyncFolder(const std::filesystem::path& folder);
  // "<sync folder>/Vesk/settings.json", or none without a sync folder.
  std::optional<std::filesystem::path> fileLocation() const;
  const std::optional<Date>& lastSynced() const { return lastSynced_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  bool isSynchronizing() const { return isSynchronizing_; }

 signals:
  void changed();  // isEnabled, syncFolder, lastSynced, lastError, isSynchronizing

 private:
  using Done = std::function<void()>;
  void synchronize();
  void synchronizeOnce(Done done);
  void decideAndAct(const SyncedSettings& local, std::optional<SyncedSettingsFile> remote, Done done);
  void upload(const SyncedSettings& settings, Date changedAt, const std::filesystem::path& syncFolder, Done done);
  void observeChanges();
  void localChangeObserved();
  void scheduleUpload();
  void markSynced();
  // `description` for the settings window, `cause` for the log.
  void fail(const std::string& description, const std::string& cause);
  void watchFolder();
  std::string deviceID();
  std::optional<Date> storedDate(const char* key) const;
  void storeDate(const char* key, Date date);
  Date now() const;
  static const Log& log();

  Dependencies deps_;
  SyncedSettingsSource& source_;
  Defaults& defaults_;
  Scheduler& scheduler_;
  Observable<bool> isEnabled_;
  std::filesystem::path syncFolder_;
  Observable<std::optional<Date>> lastSynced_;
  Observable<std::optional<std::string>> lastError_;
  Observable<bool> isSynchronizing_;
  std::optional<SyncedSettings> lastKnown_;
  bool isApplying_ = false;
  bool resyncRequested_ = false;
  bool observing_ = false;
  std::unique_ptr<PeriodicTask> loop_;
  std::unique_ptr<Scheduler::Timer> pendingUpload_;
  std::unique_ptr<FolderWatcher> watcher_;
  // Declared last: destroyed first, so no file work outlives the engine.
  BackgroundWork files_{"app.halvendrik.Vesk.sync"};
};

}  // namespace vesk
