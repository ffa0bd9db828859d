/*
 * Builds a CleanupModel whose dependencies are lambdas over one shared set of fakes, so a test
 * sets the answers, drives the model and then reads back what was cleaned or evicted. Two gates
 * hold a background call at a known point while the test looks at the model in the middle of its
 * work. Detailed measurements go through a real StorageMeasurementController with a scripted
 * worker, to which the model keeps a plain pointer. Small builders at the end of the data path
 * make the rows and candidates that feed the fakes.
 */
#pragma once
// The cleanup model over fake analyses and a detailed measurement whose worker the test
// scripts, on a manual scheduler. Shared by the tests of this folder.
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "App/Cleanup/CleanupModel.h"
#include "App/Storage/StorageMeasurementController.h"
#include "Core/Storage/StorageOverviewService.h"
#include "Platform/Cleanup/CleanupFailure.h"
#include "tests/support/FakeScreenWatcher.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"

namespace vesk::test {

// A gate a background call waits at until the test opens it or the call is cancelled.
class Gate {
 public:
  // Holds back later calls only; one that has already passed goes on. Nobody needs waking, since
  // closing releases no waiter.
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // False when `stop` fired first.
  bool pass(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Counted even when the gate is open and never lowered, so waiting() tells how many calls have
    // arrived so far, not how many are blocked now.
    ++waiting_;
    changed_.notify_all();
    // Ends on open() or on a stop request. The result is the gate's state at that moment, so a
    // stopped call still passes if the gate is open by the time it holds the lock again.
    changed_.wait(lock, stop, [&] { return open_; });
    return open_;
  }
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  // Open from the start, so a test that never touches the gate never blocks.
  bool open_ = true;
  int waiting_ = 0;
};

// What the fake analyses answer; set before analyze().
struct FakeAnalyses {
  CleanupScan scan;
  bool scanFails = false;
  std::optional<StorageOverview> storage;  // none: that scan throws
  std::optional<ICloudStorageSummary> iCloud;
  std::optional<ApplicationCacheOverview> caches;
  ICloudEvictionOutcome eviction{ICloudEvictionOutcome::Status::requested, "accepted"};
  Gate scanGate;  // the cleanup scan waits here
  Gate moveGate;  // the move and the eviction wait here
  // Guards the two lists below, which background calls append to. The answers above are read
  // without it, so they must not change while a call may be reading them.
  std::mutex mutex;
  // One set per call, so a move that ran twice would show as two entries.
  std::vector<std::set<Uuid>> cleaned;
  std::vector<std::filesystem::path> evicted;
};

// A measurement worker that reports `rows` in turn (ending the session) or, with none queued,
// keeps the session open.
class ScriptedMeasurement final : public StorageMeasurementWorker {
 public:
  ScriptedMeasurement() : StorageMeasurementWorker([] { return Clock::Instant{}; }, {}) {}
  StorageMeasurementUpdate begin(const std::string& session, const StorageOverviewLocation& location, Clock::Date,
                                 std::stop_token) override {
    std::lock_guard lock(mutex_);
    begun.push_back(location);
    // The 12 is what the controller later reports as scannedEntries(); a test waits for exactly
    // that number to know that begin() has run.
    StorageMeasurementUpdate update{session, location.id, 4096, 12, std::nullopt, std::nullopt};
    if (!rows.empty()) {
      update.result = rows.front();
      update.finishedAt = Clock::Date{std::chrono::seconds(1700000000)};
      rows.erase(rows.begin());
    }
    return update;
  }
  StorageMeasurementUpdate step(const std::string& session, StorageMeasurementPace, Clock::Date,
                                std::stop_token) override {
    // Never carries a result, so a session that begin() left open lasts until it is cancelled.
    return {session, "", 4096, 12, std::nullopt, std::nullopt};
  }
  void cancel(const std::string&) override {}

  std::vector<StorageOverviewRow> rows;
  std::vector<StorageOverviewLocation> begun;

 private:
  std::mutex mutex_;
};

// Every text the widgets under `root` show.
inline QStringList shownTexts(QWidget& root) {
  QStringList all;
  // isVisibleTo asks whether the label would show if `root` did, so `root` itself need not be on
  // screen.
  for (auto* label : root.findChildren<QLabel*>())
    if (label->isVisibleTo(&root)) all << label->text();
  for (auto* text : root.findChildren<QPlainTextEdit*>())
    if (text->isVisibleTo(&root)) all << text->toPlainText();
  return all;
}

// The title comes from the last path component: "/home/u/Downloads" gives "Folder Downloads". It
// is built before `url` is moved from, which holds because a braced list is evaluated left to
// right.
inline StorageOverviewRow row(std::string id, std::filesystem::path url, StorageOverviewStatus status,
                              uint64_t bytes = 4096, StorageOverviewPartialReasons reasons = {}) {
  return {std::move(id), "Folder " + url.filename().string(), std::move(url), bytes, 1, status, std::move(reasons)};
}

// Each call draws a new id, so two candidates of the same name stay distinct and tests must take
// ids from the scan.
inline CleanupCandidate candidate(std::string name, uint64_t bytes,
                                  std::optional<std::string> protection = std::nullopt) {
  CleanupCandidate c;
  c.id = Uuid::random();
  c.url = "/home/u/.cache/" + name;
  c.parent = "/home/u/.cache";
  c.category = CleanupCategory::temporary;
  c.estimatedBytes = bytes;
  c.lastUsed = Dates::fromSecondsSince1970(1600000000);
  c.protectionReason = std::move(protection);
  return c;
}

class ModelHarness {
 public:
  ModelHarness() { build({}); }

  // `off` lists the side analyses to leave out: "storage", "iCloud", "caches", "evict".
  void build(std::set<std::string> off) {
    qtApp();
    // The model goes first because it points into the measurement. The fakes and the scheduler
    // survive a rebuild, so answers set earlier still hold, while the new worker starts with no
    // rows and no begun sessions.
    model.reset();
    measurement.reset();
    worker = std::make_shared<ScriptedMeasurement>();
    StorageMeasurementController::Dependencies m;
    m.worker = worker;
    m.conditions = [] {
      return StorageMeasurementConditions{StorageMeasurementConditions::Memory::normal,
                                          StorageMeasurementConditions::Thermal::nominal, 0.1, false};
    };
    m.displayAwakeReader = [] { return true; };
    m.systemSleep = std::make_unique<FakeScreenWatcher>();
    m.displaySleep = std::make_unique<FakeScreenWatcher>();
    m.scheduler = &scheduler;
    measurement = std::make_unique<StorageMeasurementController>(std::move(m));

    CleanupModel::Dependencies deps;
    // Captured by value rather than through `this`: a call still running after the model is
    // replaced keeps the fakes alive, and their use count shows when such a call has let go.
    std::shared_ptr<FakeAnalyses> shared = fakes;
    deps.scan = [shared](std::stop_token stop) {
      // A stop at the closed gate ends as a cancellation, distinct from the failure on the next
      // line.
      if (!shared->scanGate.pass(stop)) throw CleanupCancelled();
      if (shared->scanFails) throw std::runtime_error("the walk broke");
      return shared->scan;
    };
    deps.clean = [shared](const CleanupScan& scan, const std::set<Uuid>& ids, std::stop_token stop) {
      // A stop only ends the wait here; the ids are still recorded and reported as moved.
      shared->moveGate.pass(stop);
      std::lock_guard lock(shared->mutex);
      shared->cleaned.push_back(ids);
      CleanupResult result;
      for (const CleanupCandidate& c : scan.candidates) {
        if (ids.contains(c.id)) result.outcomes.push_back({c, CleanupOutcome::Status::moved, "Moved to Trash", {}, {}});
      }
      return result;
    };
    if (!off.contains("storage")) {
      deps.storageScan = [shared](std::stop_token) {
        if (!shared->storage) throw StorageOverviewService::VolumeError(EIO);
        return *shared->storage;
      };
      deps.storageLocations = {{"downloads", "Downloads", "/home/u/Downloads", std::nullopt},
                               {"documents", "Documents", "/home/u/Documents", std::nullopt}};
    }
    if (!off.contains("iCloud")) {
      deps.iCloudScan = [shared](std::stop_token) {
        if (!shared->iCloud) throw std::runtime_error("no drive");
        return *shared->iCloud;
      };
    }
    if (!off.contains("evict")) {
      deps.evict = [shared](const ICloudLocalCandidate& c, std::stop_token stop) {
        shared->moveGate.pass(stop);
        std::lock_guard lock(shared->mutex);
        shared->evicted.push_back(c.url);
        return shared->eviction;
      };
    }
    if (!off.contains("caches")) {
      deps.applicationCacheScan = [shared](std::stop_token) {
        if (!shared->caches) throw std::runtime_error("no caches");
        return *shared->caches;
      };
      // The model compares these paths with the overview's rows as written, so the rows in a test
      // must spell them the same way.
      deps.applicationCacheTargets = {
          {"Google Chrome", {"chrome", "Cache", "/home/u/.cache/google-chrome", std::nullopt}},
          {"Slack", {"slack", "Cache", "/home/u/.config/Slack/Cache", std::nullopt}}};
    }
    deps.storageMeasurement = measurement.get();
    model = std::make_unique<CleanupModel>(std::move(deps));
  }

  // Runs one analysis to its end.
  bool analyze() {
    model->analyze();
    // True once the phase is no longer scanning, also when the scan failed or the model refused to
    // start, so callers check the phase or the results themselves.
    return waitUntil([&] { return model->phase() != CleanupModel::Phase::scanning; });
  }
  // Selects, confirms and moves `ids` to the end.
  bool move(std::set<Uuid> ids) {
    // The order matters: setting the selection drops any confirmation, and cleanConfirmed() acts
    // only on one that stands.
    model->setSelectedIDs(std::move(ids));
    model->requestConfirmation();
    model->cleanConfirmed();
    return waitUntil([&] { return model->phase() == CleanupModel::Phase::finished; });
  }

  // Members are destroyed from the bottom up: the model before the measurement it points to, and
  // that before the scheduler it uses.
  ManualScheduler scheduler;
  std::shared_ptr<FakeAnalyses> fakes = std::make_shared<FakeAnalyses>();
  std::shared_ptr<ScriptedMeasurement> worker;
  std::unique_ptr<StorageMeasurementController> measurement;
  std::unique_ptr<CleanupModel> model;
};

}  // namespace vesk::test
