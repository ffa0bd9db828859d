#include "App/Settings/SettingsSync.h"

#include <QUuid>
#include <cstring>
#include <system_error>

#include "Core/Settings/SettingsSyncPolicy.h"
#include "Platform/AtomicFile.h"
#include "Platform/Dates.h"
#include "Platform/Defaults.h"
#include "Platform/Folder.h"
#include "Platform/Log.h"
#include "PlatformUI/FolderWatcher.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// What a pass may do with the app's folder; `problem` is for the user, `cause` for the log.
struct Refusal {
  std::string problem;
  std::string cause;
};

// "<sync folder>/Vesk" held by its descriptor, made when `create` says so. The sync folder may be
// a link (the user picked it); "Vesk" itself must be a real folder, or a link to another
// program's folder (~/.claude, say) would have that program's settings.json read and replaced.
ReadResult<Folder> ownFolder(const fs::path& syncFolder, bool create) {
  auto root = Folder::open(syncFolder, RegularFile::Links::follow);
  if (!root) return root.failure();
  return create ? root->makeSubfolder(SettingsSync::kFolderName) : root->subfolder(SettingsSync::kFolderName);
}

Refusal refusal(const fs::path& syncFolder, const ReadFailure& failure) {
  const fs::path own = syncFolder / SettingsSync::kFolderName;
  if (failure.kind != ReadFailure::Kind::notRegularFile)
    return {"Can't save the settings in " + own.string() + ": " + std::strerror(failure.error) + ".", failure.describe(own)};
  std::error_code error;
  const bool link = fs::is_symlink(own, error);
  return {"Can't sync the settings: " + own.string() + (link ? " is a link, not a folder." : " is not a folder."),
          own.string() + (link ? " is a symbolic link; it is not followed" : " is not a directory")};
}

// The file as the sync folder holds it (anything unusable reads as no file at all), or why the
// app's folder there may not be used.
struct Found {
  std::optional<SyncedSettingsFile> file;
  std::optional<Refusal> refused;
};

Found readFile(const fs::path& syncFolder) {
  auto folder = ownFolder(syncFolder, false);
  if (!folder) return {std::nullopt, folder.isMissing() ? std::nullopt : std::optional(refusal(syncFolder, folder.failure()))};
  auto file = folder->openFile(SettingsSync::kFileName, RegularFile::Links::refuse);
  if (!file) return {};
  auto bytes = file->readAll(SettingsSync::kMaxFileBytes);
  if (!bytes) return {};
  return {SyncedSettingsFile::decode(*bytes), std::nullopt};
}

// None on success, else what went wrong. Every step is relative to the folder's descriptor.
std::optional<Refusal> writeFile(const fs::path& syncFolder, const std::string& bytes) {
  auto folder = ownFolder(syncFolder, true);
  if (!folder) return refusal(syncFolder, folder.failure());
  const fs::path own = syncFolder / SettingsSync::kFolderName;
  try {
    AtomicFile::write(*folder, SettingsSync::kFileName, bytes, 0600, true, own);
    return std::nullopt;
  } catch (const std::system_error& error) {
    return Refusal{"Can't save the settings in " + own.string() + ": " + error.code().message() + ".", error.what()};
  }
}

}  // namespace

const Log& SettingsSync::log() {
  static const Log shared("sync");
  return shared;
}

SettingsSync::SettingsSync(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      source_(*deps_.source),
      defaults_(*deps_.defaults),
      scheduler_(*deps_.scheduler),
      isEnabled_(defaults_.boolValue(kEnabledKey).value_or(true), [this] { emit changed(); },
                 persistedTo<bool>(defaults_, kEnabledKey)),
      syncFolder_(defaults_.stringValue(kFolderKey).value_or("")),
      lastSynced_(storedDate(kSyncedAtKey), [this] { emit changed(); }),
      lastError_(std::nullopt, [this] { emit changed(); }),
      isSynchronizing_(false, [this] { emit changed(); }) {}

SettingsSync::~SettingsSync() = default;

// ---------------------------------------------------------------- lifecycle

void SettingsSync::start() {
  if (loop_) return;
  lastKnown_ = source_.syncedSettings();
  // Settings customised before the first synchronisation count as changed now, so they win
  // against an older file; untouched ones take whatever the file holds.
  if (!defaults_.value(kChangedAtKey) && *lastKnown_ != SyncedSettings::factoryDefaults()) storeDate(kChangedAtKey, now());
  observeChanges();
  watchFolder();
  loop_ = std::make_unique<PeriodicTask>(scheduler_, kLoopInterval, kLoopTolerance,
                                         PeriodicTask::synchronous([this] { synchronize(); }));
  loop_->start();
}

void SettingsSync::stop() {
  loop_.reset();
  pendingUpload_.reset();
  if (watcher_) watcher_->clear();
}

// ---------------------------------------------------------------- settings

void SettingsSync::setEnabled(bool enabled) {
  isEnabled_ = enabled;
  if (enabled) MainThread::post(this, [this] { synchronize(); });
}

bool SettingsSync::isAvailable() const {
  std::error_code error;
  return !syncFolder_.empty() && fs::is_directory(syncFolder_, error);
}

std::optional<fs::path> SettingsSync::fileLocation() const {
  if (syncFolder_.empty()) return std::nullopt;
  return syncFolder_ / kFolderName / kFileName;
}

void SettingsSync::setSyncFolder(const fs::path& folder) {
  if (folder == syncFolder_) return;
  syncFolder_ = folder;
  try {
    if (folder.empty()) defaults_.remove(kFolderKey);
    else defaults_.set(kFolderKey, folder.string());
  } catch (const std::exception& error) {
    logPersistenceFailure(kFolderKey, error);
  }
  emit changed();
  if (loop_) watchFolder();
  MainThread::post(this, [this] { synchronize(); });
}

// ---------------------------------------------------------------- passes

void SettingsSync::synchronize() {
  // At most one pass at a time; any number of requests during it cause exactly one more.
  if (isSynchronizing_) {
    resyncRequested_ = true;
    return;
  }
  isSynchronizing_ = true;
  resyncRequested_ = false;
  synchronizeOnce([this] {
    isSynchronizing_ = false;
    if (resyncRequested_) synchronize();
  });
}

void SettingsSync::synchronizeOnce(Done done) {
  if (!isEnabled_ || !isAvailable()) {
    done();
    return;
  }
  SyncedSettings local = source_.syncedSettings();  // taken before the file is read
  files_.run(
      this, [folder = syncFolder_](std::stop_token) { return readFile(folder); },
      [this, local = std::move(local), done = std::move(done)](Found found) mutable {
        // A "Vesk" that is not a real folder: nothing is decided, nothing written.
        if (found.refused) {
          fail(found.refused->problem, found.refused->cause);
          return done();
        }
        decideAndAct(local, std::move(found.file), std::move(done));
      });
}

void SettingsSync::decideAndAct(const SyncedSettings& local, std::optional<SyncedSettingsFile> remote, Done done) {
  const auto changedAt = storedDate(kChangedAtKey);
  switch (SettingsSyncPolicy::decide(local, changedAt, remote, deviceID())) {
    case SettingsSyncDecision::upload:
      if (!syncFolder_.empty()) {
        upload(local, changedAt.value_or(now()), syncFolder_, std::move(done));
        return;
      }
      break;
    case SettingsSyncDecision::applyRemote:
      isApplying_ = true;
      source_.applySyncedSettings(remote->settings);
      isApplying_ = false;
      // As the source normalised them, so the applied values raise no upload.
      lastKnown_ = source_.syncedSettings();
      storeDate(kChangedAtKey, remote->updatedAt);
      markSynced();
      log().notice("Applied settings from the sync folder");
      break;
    case SettingsSyncDecision::noChange:
      if (remote) markSynced();
      break;
  }
  done();
}

void SettingsSync::upload(const SyncedSettings& settings, Date changedAt, const fs::path& syncFolder, Done done) {
  // The file carries the time of the change, never the time of writing.
  const SyncedSettingsFile file{changedAt, deviceID(), settings};
  files_.run(
      this, [syncFolder, bytes = file.encoded()](std::stop_token) { return writeFile(syncFolder, bytes); },
      [this, done = std::move(done)](std::optional<Refusal> error) {
        if (error) fail(error->problem, error->cause);
        else markSynced();
        done();
      });
}

void SettingsSync::markSynced() {
  const Date date = now();
  lastSynced_ = date;
  lastError_ = std::nullopt;
  storeDate(kSyncedAtKey, date);
}

void SettingsSync::fail(const std::string& description, const std::string& cause) {
  lastError_ = description;
  log().error("Settings sync failed: " + cause);
}

// ---------------------------------------------------------------- local changes

void SettingsSync::observeChanges() {
  if (observing_) return;
  observing_ = true;
  // Stays armed after stop(): a change still records its time and schedules a pass.
  source_.observeSyncedSettings(this, [this] { MainThread::post(this, [this] { localChangeObserved(); }); });
}

void SettingsSync::localChangeObserved() {
  if (isApplying_) return;
  SyncedSettings current = source_.syncedSettings();
  // An undone change, or one an apply already recorded, is no local change.
  if (lastKnown_ && current == *lastKnown_) return;
  lastKnown_ = std::move(current);
  // Successive change times grow by at least a second, even when the clock stands still or
  // was set back.
  const Date previous = storedDate(kChangedAtKey).value_or(Date::min());
  const Date floor = previous == Date::min() ? previous : previous + std::chrono::seconds(1);
  storeDate(kChangedAtKey, std::max(now(), floor));
  scheduleUpload();
}

void SettingsSync::scheduleUpload() {
  // A burst of changes leads to one pass, `uploadDelay` after the last of them.
  pendingUpload_ = scheduler_.schedule(deps_.uploadDelay, Scheduler::Duration::zero(), [this] { synchronize(); });
}

// ---------------------------------------------------------------- the folder

void SettingsSync::watchFolder() {
  if (!watcher_) {
    watcher_ = std::make_unique<FolderWatcher>([this](const fs::path& folder, const std::string& entry) {
      const bool inRoot = folder == syncFolder_ && (entry == kFolderName || entry.empty());
      const bool inOwnFolder = folder == syncFolder_ / kFolderName && (entry == kFileName || entry.empty());
      if (!inRoot && !inOwnFolder) return;  // conflict copies and other files beside it
      if (inRoot || entry.empty()) watchFolder();  // the folder came or went
      synchronize();
    });
  }
  if (syncFolder_.empty()) watcher_->clear();
  else watcher_->watch({syncFolder_, syncFolder_ / kFolderName});
}

// ---------------------------------------------------------------- helpers

std::string SettingsSync::deviceID() {
  if (auto stored = defaults_.stringValue(kDeviceIDKey); stored && !stored->empty()) return *stored;
  const std::string made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  try {
    defaults_.set(kDeviceIDKey, made);
  } catch (const std::exception& error) {
    logPersistenceFailure(kDeviceIDKey, error);
  }
  return made;
}

std::optional<SettingsSync::Date> SettingsSync::storedDate(const char* key) const {
  auto seconds = defaults_.doubleValue(key);
  if (!seconds) return std::nullopt;
  return Dates::fromSecondsSince1970(*seconds);
}

void SettingsSync::storeDate(const char* key, Date date) {
  try {
    defaults_.set(key, Dates::secondsSince1970(date));
  } catch (const std::exception& error) {
    logPersistenceFailure(key, error);
  }
}

SettingsSync::Date SettingsSync::now() const { return scheduler_.clock().now(); }

}  // namespace vesk
