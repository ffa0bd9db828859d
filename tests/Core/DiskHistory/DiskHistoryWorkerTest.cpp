/*
 * Drives the disk history worker one call at a time and checks the tick it returns, the archive on
 * disk and counters kept by the test doubles. A tick can read the archive, sample the volume,
 * start or step a folder walk, and save. Two times steer it: the continuous clock in the fixture
 * spaces the work, while the date passed to each call stamps samples and decides their age. The
 * fixture uses the real store on a temporary folder, a scripted volume reader and scripted walks;
 * a derived fixture starts from a rapid loss of space to test alert reservations. The last two
 * tests use the real dependencies under a temporary home.
 */
#include "Core/DiskHistory/DiskHistoryWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>

#include "Core/DiskHistory/DiskHistoryCoding.h"
#include "Core/Storage/StorageOverviewService.h"
#include "Platform/Dates.h"
#include "Platform/ProcessRunner.h"
#include "tests/support/FakeTree.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Failure = DiskHistoryStoreFailure;
using Status = DiskHistoryMeasurementStatus;

constexpr double kNow = 794'016'000;
constexpr double kDay = 86'400;
constexpr std::uint64_t kGiB = 1'073'741'824ULL;
constexpr std::uint64_t kTotal = 1'000 * kGiB;

// The real store on a temporary folder, which a test can make fail, or let another writer
// act just before a save.
class TestStore final : public DiskHistoryStore {
 public:
  using DiskHistoryStore::DiskHistoryStore;
  // The counters and scripts are mutable because the overridden methods are const. A call that is
  // made to fail is counted too.
  mutable int reads = 0;
  mutable int saves = 0;
  mutable std::deque<Failure> readFailures;
  mutable std::deque<Failure> saveFailures;
  mutable std::function<void()> beforeNextSave;

  // Each queued failure is used up by one read and thrown before the file is touched; once the
  // queue is empty, reads reach the real store.
  DiskHistoryStoreArchive readArchive(double now) const override {
    ++reads;
    if (!readFailures.empty()) {
      const Failure failure = readFailures.front();
      readFailures.pop_front();
      throw DiskHistoryStoreError(failure);
    }
    return DiskHistoryStore::readArchive(now);
  }
  DiskHistoryStoreRevision save(const DiskHistoryState& state, const DiskHistoryStoreExpectation& expected) const override {
    ++saves;
    // The exchange empties the hook before it runs, so it acts on one save only. It runs ahead of
    // the real save, so a file it writes no longer matches the revision in `expected`, and the
    // worker meets a genuine conflict.
    if (auto before = std::exchange(beforeNextSave, nullptr)) before();
    if (!saveFailures.empty()) {
      const Failure failure = saveFailures.front();
      saveFailures.pop_front();
      throw DiskHistoryStoreError(failure);
    }
    return DiskHistoryStore::save(state, expected);
  }
};

// A folder walk that ends after a set number of slices, or is cancelled.
class ScriptedWalk final : public DiskHistoryFolderWalk {
 public:
  // `stepped` refers to the fixture's counter, which all walks share, so a test can count slices
  // across walks. The fixture must outlive the walk.
  ScriptedWalk(const StorageOverviewLocation& location, const std::string& volumeID, double startedAt, int slices,
               bool cancelled, int& stepped)
      : DiskHistoryFolderWalk(location, volumeID, startedAt), slices_(slices), cancelled_(cancelled), stepped_(stepped) {}
  // With 3 slices the first two calls return nothing and the third returns a complete sample of
  // 100 * 3 = 300 bytes. A cancelled walk throws before `done_` moves, but the call still counts
  // in `stepped_`.
  std::optional<DiskHistoryFolderSample> step(double now, std::stop_token) override {
    ++stepped_;
    if (cancelled_) throw ProcessRunner::CancellationError();
    if (++done_ < slices_) return std::nullopt;
    return sample(Status::complete, 100 * static_cast<std::uint64_t>(done_), 10, 42, now);
  }
  // The size depends on the slices done, so a walk interrupted after one slice reports 50 bytes
  // and one cancelled in its first slice reports 0.
  DiskHistoryFolderSample interrupt(double now) override {
    return sample(Status::partial, 50 * static_cast<std::uint64_t>(done_), 5, 42, now);
  }

 private:
  int slices_;
  bool cancelled_;
  int& stepped_;
  int done_ = 0;
};

// The device number 77 is checked again when a walk starts, which shows that the worker hands on
// the device of its own volume reading.
DiskHistoryVolumeReading reading(double date, std::uint64_t available, std::uint64_t total = kTotal) {
  return {{date, "VOL", total, available}, 77};
}

StorageOverviewLocation place(const char* id) { return {id, id, fs::path("/nowhere") / id, std::nullopt}; }

// Members are initialised in the order they are declared, and the order matters: `file` needs
// `tree`, `store` needs `file`, and `worker` comes last because make() uses the store and the
// locations and hands out callbacks that capture the fixture.
struct DiskHistoryWorkerTest : ::testing::Test {
  test::FakeTree tree;
  fs::path file = tree.root() / "Vesk" / "disk-history.json";
  std::shared_ptr<TestStore> store = std::make_shared<TestStore>(file);
  std::atomic<long long> nanos{1'000'000'000};
  // What the volume reader answers; its date is the date it is asked at.
  std::optional<DiskHistoryVolumeReading> volume = reading(0, 500 * kGiB);
  int volumeReads = 0;
  int slicesPerWalk = 3;
  bool walksCancelled = false;
  int stepped = 0;
  std::vector<std::string> walks;
  std::vector<StorageOverviewLocation> locations{place("caches"), place("custom"), place("downloads"), place("logs")};
  std::unique_ptr<DiskHistoryWorker> worker = make();

  // The store pointer and the locations are copied into the worker, so a test that replaces either
  // must call make() again. The clock, the volume answer and the walk settings are read through
  // `this` at each call, so changing them affects a running worker.
  std::unique_ptr<DiskHistoryWorker> make() {
    DiskHistoryWorker::Dependencies deps;
    deps.store = store;
    deps.volumeURL = "/home/user";
    deps.locations = locations;
    deps.clock = [this] { return Clock::Instant(nanos.load()); };
    deps.volumeReader = [this](const fs::path&, double now) -> std::optional<DiskHistoryVolumeReading> {
      ++volumeReads;
      if (!volume) return std::nullopt;
      DiskHistoryVolumeReading answer = *volume;
      answer.sample.date = now;
      return answer;
    };
    deps.startWalk = [this](const StorageOverviewLocation& location, const std::string& volumeID, std::uint64_t device,
                            double startedAt) -> std::unique_ptr<DiskHistoryFolderWalk> {
      EXPECT_EQ(device, 77u);
      walks.push_back(location.id);
      return std::make_unique<ScriptedWalk>(location, volumeID, startedAt, slicesPerWalk, walksCancelled, stepped);
    };
    return std::make_unique<DiskHistoryWorker>(std::move(deps));
  }
  // Moves only the continuous clock. The date is a separate argument of each worker call, so a
  // test can let the two drift apart on purpose.
  void advance(std::chrono::seconds by) { nanos += std::chrono::nanoseconds(by).count(); }
  DiskHistoryState onDisk() const { return DiskHistoryCoding::decode(test::readText(file)); }
  // The archive another process wrote.
  void saveAsAnotherProcess(const DiskHistoryState& state) {
    // A second store on the same file stands in for the other process, so its reads and saves
    // leave the counters of `store` unchanged. It takes the current revision first, because a save
    // states what it expects to replace: that revision, or no file at all.
    const DiskHistoryStore other(file);
    const auto current = other.readArchive(kNow);
    other.save(state, current.revision ? DiskHistoryStoreExpectation::matching(*current.revision)
                                       : DiskHistoryStoreExpectation::absent());
  }
  static DiskHistoryFolderSample measured(const char* location, double date) {
    return {date, "VOL", location, "42", 10, Status::complete, 1};
  }
};

// Loading alone leaves the disk untouched; the tick creates the file. The fixture lists logs last,
// yet it is measured first, so the order is the worker's own and not that of the list. A walk
// needs 3 slices here, so it is still open after the tick.
TEST_F(DiskHistoryWorkerTest, TheFirstTickCreatesTheArchiveAndStartsOnTheFirstFolderInOrder) {
  const DiskHistoryTick loaded = worker->load(kNow);
  EXPECT_EQ(loaded.state, DiskHistoryState{});
  EXPECT_EQ(loaded.capacityStatus, DiskHistoryCapacityStatus::waiting);
  EXPECT_FALSE(fs::exists(file));

  const DiskHistoryTick tick = worker->tick(kNow, true);
  EXPECT_TRUE(tick.didSampleVolume);
  EXPECT_EQ(tick.capacityStatus, DiskHistoryCapacityStatus::ready);
  EXPECT_EQ(tick.lastCapacityAttempt, kNow);
  EXPECT_EQ(tick.measuringLocationID, "logs");
  EXPECT_FALSE(tick.persistenceFailed);
  ASSERT_EQ(onDisk().volumeSamples.size(), 1u);
  EXPECT_EQ(onDisk().volumeSamples[0], (DiskHistoryVolumeSample{kNow, "VOL", kTotal, 500 * kGiB}));
  EXPECT_EQ(walks, std::vector<std::string>{"logs"});
}

// Slices are 30 s apart and volume samples 300 s apart. After the first tick at 0 s, the tick at
// 20 s does nothing, the one at 30 s steps the walk, and the one at 20 + 10 + 270 = 300 s samples
// the volume again.
TEST_F(DiskHistoryWorkerTest, TicksAreSpacedOnTheContinuousClock) {
  worker->tick(kNow, true);
  advance(20s);
  const auto second = worker->tick(kNow + 20, true);
  EXPECT_FALSE(second.didSampleVolume);
  EXPECT_EQ(volumeReads, 1);
  EXPECT_EQ(stepped, 1) << "no slice 20 s after the last";
  advance(10s);
  worker->tick(kNow + 30, true);
  EXPECT_EQ(stepped, 2);
  EXPECT_EQ(volumeReads, 1);
  // The wall clock jumping ahead does not speed the schedule up.
  worker->tick(kNow + 5 * kDay, true);
  EXPECT_EQ(stepped, 2);
  advance(270s);
  EXPECT_TRUE(worker->tick(kNow + 300, true).didSampleVolume);
  EXPECT_EQ(volumeReads, 2);
}

// The first tick takes slice 1 of 2 and the second ends the walk with 100 * 2 = 200 bytes. The
// tick that ends a walk does not start the next one; that waits for the following slice, 30 s
// later.
TEST_F(DiskHistoryWorkerTest, AFinishedWalkIsRecordedAndSavedAndTheNextFolderFollows) {
  slicesPerWalk = 2;
  worker->tick(kNow, true);
  advance(30s);
  const auto done = worker->tick(kNow + 30, true);
  EXPECT_FALSE(done.measuringLocationID);
  ASSERT_EQ(onDisk().folderSamples.size(), 1u);
  EXPECT_EQ(onDisk().folderSamples[0], (DiskHistoryFolderSample{kNow + 30, "VOL", "logs", "42", 200, Status::complete, 10}));
  advance(30s);
  EXPECT_EQ(worker->tick(kNow + 60, true).measuringLocationID, "downloads");
}

TEST_F(DiskHistoryWorkerTest, ANewCapacityEndsTheWalkBeforeTheNewReadingIsRecorded) {
  worker->tick(kNow, true);
  ASSERT_EQ(walks.size(), 1u);
  advance(300s);
  volume = reading(0, 400 * kGiB, kTotal + kGiB);
  // Folder work is held back with `false`, so the partial sample cannot come from another slice:
  // the changed total capacity makes the worker interrupt the open walk.
  const auto tick = worker->tick(kNow + 300, false);
  ASSERT_EQ(tick.state.folderSamples.size(), 1u);
  EXPECT_EQ(tick.state.folderSamples[0].status, Status::partial);
  EXPECT_EQ(tick.state.folderSamples[0].locationID, "logs");
  EXPECT_FALSE(tick.measuringLocationID);
  EXPECT_EQ(onDisk().volumeSamples.back().totalBytes, kTotal + kGiB);
  EXPECT_EQ(onDisk().folderSamples.size(), 1u);

  advance(300s);
  // From here the reader answers nothing. Folders are allowed again and no walk is open, so the
  // failed reading is what keeps a new walk from starting.
  volume.reset();
  const auto failed = worker->tick(kNow + 600, true);
  EXPECT_EQ(failed.capacityStatus, DiskHistoryCapacityStatus::unavailable);
  EXPECT_FALSE(failed.didSampleVolume);
  EXPECT_EQ(walks.size(), 1u) << "no folder without a volume reading";
}

// Passing `false` neither steps nor ends an open walk: `stepped` stays at 1, and the next allowed
// tick continues the same walk with slice 2.
TEST_F(DiskHistoryWorkerTest, AHeldBackWalkStaysOpenUntilItIsTooOld) {
  worker->tick(kNow, true);
  advance(30s);
  EXPECT_EQ(worker->tick(kNow + 30, false).measuringLocationID, "logs");
  EXPECT_EQ(stepped, 1);
  advance(30s);
  EXPECT_EQ(worker->tick(kNow + 60, true).measuringLocationID, "logs");
  EXPECT_EQ(stepped, 2) << "the same walk goes on";

  advance(30s);
  // The date is 21,600.5 s, just over six hours, after the walk began, while the continuous clock
  // has moved only 90 s. The age of a walk therefore goes by the date, and it is closed even when
  // folders are held back.
  const auto aged = worker->tick(kNow + 21'600.5, false);
  EXPECT_FALSE(aged.measuringLocationID);
  ASSERT_EQ(onDisk().folderSamples.size(), 1u);
  EXPECT_EQ(onDisk().folderSamples[0].status, Status::partial);
  EXPECT_EQ(walks.size(), 1u);
}

TEST_F(DiskHistoryWorkerTest, TheNextFolderIsTheOneWaitingLongest) {
  // A folder is due once its last sample on this volume is at least 86,400 s old, or when it has
  // none; `next` is empty when no folder is due. In the unknown id row, caches and custom both
  // lack a sample, and the listed caches goes first. In the partial row, logs would win if its
  // partial sample did not count.
  struct Case {
    const char* name;
    std::vector<DiskHistoryFolderSample> history;
    std::optional<std::string> next;
  } cases[] = {
      {"caches two days ago, downloads three, the rest today",
       {measured("downloads", kNow - 3 * kDay), measured("caches", kNow - 2 * kDay), measured("logs", kNow - 3'600),
        measured("custom", kNow - 3'600)},
       "downloads"},
      {"one measured 23 hours ago is not due",
       {measured("downloads", kNow - 82'800), measured("caches", kNow - 3'600), measured("logs", kNow - 3'600),
        measured("custom", kNow - 3'600)},
       std::nullopt},
      {"exactly a day is due",
       {measured("downloads", kNow - kDay), measured("caches", kNow - 3'600), measured("logs", kNow - 3'600),
        measured("custom", kNow - 3'600)},
       "downloads"},
      {"an unknown id comes after the listed ones equally old",
       {measured("downloads", kNow - 3'600), measured("logs", kNow - 3'600)},
       "caches"},
      {"a partial measurement counts as measured",
       {{kNow - 3'600, "VOL", "logs", "42", 10, Status::partial, 1}, measured("downloads", kNow - 3'600),
        measured("caches", kNow - 3'600)},
       "custom"},
      {"samples of another volume do not count",
       {{kNow - 3'600, "OTHER", "logs", "42", 10, Status::complete, 1}, measured("downloads", kNow - 3'600),
        measured("caches", kNow - 3'600), measured("custom", kNow - 3'600)},
       "logs"},
  };
  for (const auto& c : cases) {
    test::FakeTree scratch;
    store = std::make_shared<TestStore>(scratch.root() / "disk-history.json");
    DiskHistoryState history;
    history.folderSamples = c.history;
    history.normalize(kNow);
    store->save(history, DiskHistoryStoreExpectation::absent());
    walks.clear();
    // The worker holds the store it was made with, so each row needs a new one to see its own
    // archive and to start without a schedule from the row before.
    worker = make();
    const auto tick = worker->tick(kNow, true);
    EXPECT_EQ(tick.measuringLocationID, c.next) << c.name;
  }
}

TEST_F(DiskHistoryWorkerTest, AnArchiveThatCannotBeUsedIsNeverWritten) {
  test::writeText(file, R"({"schemaVersion":2})");
  // The folder was created by the test's own write and not by the store, so it is given the
  // owner-only mode that the live test below finds on the store's folder. That leaves the version
  // as the failure under test.
  fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
  const auto tick = worker->tick(kNow, true);
  EXPECT_EQ(tick.loadFailure, Failure::unsupportedVersion);
  EXPECT_EQ(tick.state, DiskHistoryState{});
  EXPECT_EQ(volumeReads, 0);
  EXPECT_EQ(store->reads, 1);
  EXPECT_EQ(worker->load(kNow).loadFailure, Failure::unsupportedVersion);
  EXPECT_EQ(store->reads, 2) << "a load reads at once";
  // The tick and the load above both ran at the same clock time, so the wait counts from there:
  // nothing is read at 299 s, and the tick at 300 s reads for the third time.
  advance(299s);
  worker->tick(kNow + 299, true);
  EXPECT_EQ(store->reads, 2) << "a tick waits 300 s after the last read";
  advance(1s);
  worker->tick(kNow + 300, true);
  EXPECT_EQ(store->reads, 3);
  EXPECT_EQ(store->saves, 0);
  EXPECT_EQ(test::readText(file), R"({"schemaVersion":2})");

  test::writeText(file, DiskHistoryCoding::encode(DiskHistoryState{}));
  // The clock has not moved since the last read, so a tick would still be waiting; a load reads at
  // once and clears the failure.
  const auto recovered = worker->load(kNow + 301);
  EXPECT_FALSE(recovered.loadFailure);
}

// The worker loads while there is no file, and the hook creates one just before its save, so the
// save expects an absent file and finds one. The worker has to take in the other samples and save
// again; the file then holds 900 GiB from 600 s ago followed by its own 500 GiB.
TEST_F(DiskHistoryWorkerTest, AnotherWritersSamplesAreKeptAndOursAdded) {
  worker->load(kNow);
  DiskHistoryState theirs;
  theirs.volumeSamples = {{kNow - 600, "VOL", kTotal, 900 * kGiB}};
  theirs.folderSamples = {measured("music", kNow - 700)};
  store->beforeNextSave = [&] { saveAsAnotherProcess(theirs); };
  const auto tick = worker->tick(kNow, false);
  EXPECT_FALSE(tick.persistenceFailed);
  const DiskHistoryState saved = onDisk();
  ASSERT_EQ(saved.volumeSamples.size(), 2u);
  EXPECT_EQ(saved.volumeSamples[0].availableBytes, 900 * kGiB);
  EXPECT_EQ(saved.volumeSamples[1].availableBytes, 500 * kGiB);
  EXPECT_EQ(saved.folderSamples, theirs.folderSamples);
  EXPECT_EQ(tick.state, saved);
}

// A save that meets the lock is treated as temporary: `persistenceFailed` is set but `loadFailure`
// is not, and the unsaved folder sample stays in memory until a later save succeeds.
TEST_F(DiskHistoryWorkerTest, AHeldLockKeepsRecordingAndRetriesAfterFiveMinutes) {
  slicesPerWalk = 2;
  worker->tick(kNow, true);
  store->saveFailures = {Failure::writeUnavailable};
  advance(30s);
  const auto failed = worker->tick(kNow + 30, true);  // the walk ends; its save meets the lock
  EXPECT_TRUE(failed.persistenceFailed);
  EXPECT_FALSE(failed.loadFailure);
  EXPECT_EQ(failed.state.folderSamples.size(), 1u);
  EXPECT_TRUE(onDisk().folderSamples.empty());

  store->saveFailures = {Failure::writeUnavailable};
  // This brings the clock to 300 s, when a volume sample is due, but only 270 s after the failed
  // save, so the archive is not read again yet.
  advance(270s);
  const int saves = store->saves;
  const int reads = store->reads;
  const auto still = worker->tick(kNow + 300, true);
  EXPECT_TRUE(still.didSampleVolume) << "volume samples are still recorded";
  EXPECT_EQ(store->saves, saves + 1) << "and each starts another save";
  EXPECT_EQ(store->reads, reads) << "no read within 300 s of the failure";
  EXPECT_EQ(walks.size(), 1u) << "no folder is measured meanwhile";

  advance(300s);
  const auto retried = worker->tick(kNow + 600, true);
  EXPECT_EQ(store->reads, reads + 1);
  EXPECT_FALSE(retried.persistenceFailed);
  // The samples of 0, 300 and 600 s are all there although the save at 300 s failed, along with
  // the folder sample that could not be saved at 30 s.
  EXPECT_EQ(onDisk().volumeSamples.size(), 3u);
  EXPECT_EQ(onDisk().folderSamples.size(), 1u);
}

// Unlike a held lock, this failure also shows up as `loadFailure`, the state of an archive that
// cannot be used. The next read, 300 s later, succeeds and ends it.
TEST_F(DiskHistoryWorkerTest, OtherSaveFailuresMakeTheArchiveUnusable) {
  worker->tick(kNow, true);
  store->saveFailures = {Failure::unsafeLocation};
  advance(300s);
  const auto tick = worker->tick(kNow + 300, true);
  EXPECT_TRUE(tick.persistenceFailed);
  EXPECT_EQ(tick.loadFailure, Failure::unsafeLocation);
  advance(300s);
  EXPECT_FALSE(worker->tick(kNow + 600, true).loadFailure) << "a successful read clears it";
}

// A pause is answered with nothing until the worker has loaded. After that it interrupts an open
// walk, stores a partial sample dated at the pause, and still returns a tick when there is no walk
// left to end.
TEST_F(DiskHistoryWorkerTest, PausingEndsTheWalkWithItsPartialSample) {
  EXPECT_FALSE(worker->pauseFolders(kNow)) << "nothing before the first load";
  worker->tick(kNow, true);
  const auto paused = worker->pauseFolders(kNow + 10);
  ASSERT_TRUE(paused);
  EXPECT_FALSE(paused->measuringLocationID);
  ASSERT_EQ(onDisk().folderSamples.size(), 1u);
  EXPECT_EQ(onDisk().folderSamples[0].status, Status::partial);
  EXPECT_EQ(onDisk().folderSamples[0].date, kNow + 10);
  const int saves = store->saves;
  EXPECT_TRUE(worker->pauseFolders(kNow + 20));
  EXPECT_EQ(store->saves, saves) << "nothing to save without a walk";
}

// The walk throws out of its first slice, and the worker turns this into an interruption, so one
// partial sample is still stored by the same tick.
TEST_F(DiskHistoryWorkerTest, ACancelledSliceEndsTheWalkAndSaves) {
  walksCancelled = true;
  worker->tick(kNow, true);
  EXPECT_EQ(onDisk().folderSamples.size(), 1u);
  EXPECT_EQ(onDisk().folderSamples[0].status, Status::partial);
  std::stop_source stop;
  stop.request_stop();
  const int reads = store->reads;
  advance(300s);
  // Volume and slice are both due after 300 s, but the stop was requested beforehand, so the tick
  // takes no sample and does not read the archive.
  EXPECT_FALSE(worker->tick(kNow + 300, true, stop.get_token()).didSampleVolume);
  EXPECT_EQ(store->reads, reads);
}

// The load drops the sample that is 40 days old, keeps the one of 34.5 days and rewrites the file.
// The kept sample is 35.4 days old at the second tick date, where no pass is due, and 35.5 days
// old a full day after the load, when the next pass removes it.
TEST_F(DiskHistoryWorkerTest, AnArchiveThatNeededPruningIsRewrittenAtOnceAndTheHistoryPrunedDaily) {
  DiskHistoryState old;
  old.volumeSamples = {{kNow - 40 * kDay, "VOL", kTotal, 1}, {kNow - 34.5 * kDay, "VOL", kTotal, 2}};
  saveAsAnotherProcess(old);
  worker->load(kNow);
  EXPECT_EQ(store->saves, 1);
  EXPECT_EQ(onDisk().volumeSamples.size(), 1u);
  // Without volume readings the ticks add no samples of their own, so the file can end up empty.
  volume.reset();
  worker->tick(kNow + 0.9 * kDay, false);
  EXPECT_EQ(onDisk().volumeSamples.size(), 1u) << "less than a day since the last pass";
  worker->tick(kNow + kDay, false);
  EXPECT_TRUE(onDisk().volumeSamples.empty());
}

// Rapid loss: a reading 900 s ago with 30 GiB more free space than the reading a tick takes now.
struct DiskHistoryReservationTest : DiskHistoryWorkerTest {
  // The worker already exists here, but it reads the archive at its first tick, so the earlier
  // sample must be written before that. The tick then records 500 GiB against 530 GiB, a loss of
  // 30 GiB in 900 s. The assertion guards the precondition that each derived test relies on.
  void SetUp() override {
    DiskHistoryState before;
    before.volumeSamples = {{kNow - 900, "VOL", kTotal, 530 * kGiB}};
    saveAsAnotherProcess(before);
    const auto tick = worker->tick(kNow, false);
    ASSERT_TRUE(tick.state.rapidLoss(kNow, "VOL"));
  }
};

// The date on disk is what other processes see, so it must be there by the time the caller is told
// to alert. The reservation also carries the date it replaced, here none, which a release needs in
// order to restore it.
TEST_F(DiskHistoryReservationTest, AReservationIsStoredBeforeItIsReported) {
  const auto reserved = worker->reserveAlert(kNow);
  ASSERT_TRUE(reserved.alertReservation);
  EXPECT_EQ(reserved.alertReservation->comparison, (DiskHistoryComparison{kNow - 900, kNow, static_cast<std::int64_t>(30 * kGiB)}));
  EXPECT_EQ(reserved.alertReservation->previousAlertDate, std::nullopt);
  EXPECT_EQ(onDisk().lastAlertDate, kNow);
  EXPECT_FALSE(worker->reserveAlert(kNow + 60).alertReservation) << "one a day";
}

TEST_F(DiskHistoryReservationTest, AReleaseRestoresThePreviousDateOnlyOverItsOwnReservation) {
  ASSERT_TRUE(worker->reserveAlert(kNow).alertReservation);
  worker->releaseAlertReservation(kNow, std::nullopt);
  EXPECT_EQ(onDisk().lastAlertDate, std::nullopt);
  EXPECT_TRUE(worker->reserveAlert(kNow + 60).alertReservation) << "the loss can be announced again";
  const int saves = store->saves;
  // This repeats the release of the first reservation, but the stored date is now kNow + 60. The
  // dates differ, so nothing is changed or saved.
  worker->releaseAlertReservation(kNow, std::nullopt);
  EXPECT_EQ(store->saves, saves) << "another reservation replaced it";
  EXPECT_EQ(onDisk().lastAlertDate, kNow + 60);
}

// A release whose save fails is not forgotten. The file still holds the alert date when it is read
// again 300 s later, and the worker removes it then.
TEST_F(DiskHistoryReservationTest, AReleaseThatCannotBeSavedIsAppliedAgainLater) {
  ASSERT_TRUE(worker->reserveAlert(kNow).alertReservation);
  store->saveFailures = {Failure::writeUnavailable, Failure::writeUnavailable};
  const auto failed = worker->releaseAlertReservation(kNow, std::nullopt);
  EXPECT_TRUE(failed.persistenceFailed);
  EXPECT_EQ(onDisk().lastAlertDate, kNow) << "others still see the alert";
  EXPECT_FALSE(worker->reserveAlert(kNow + 30).alertReservation) << "no reservation while saves fail";
  advance(300s);
  // With no volume reading the tick has no sample to add, so the write that clears the date comes
  // from the pending release.
  volume.reset();
  worker->tick(kNow + 300, false);
  EXPECT_EQ(onDisk().lastAlertDate, std::nullopt);
}

// The loss is still there, from 530 to 499 GiB, so the refusal comes from the failed save and not
// from a missing reason to alert.
TEST_F(DiskHistoryReservationTest, NoReservationWhileSavesFail) {
  store->saveFailures = {Failure::writeUnavailable, Failure::writeUnavailable};
  advance(300s);
  volume = reading(0, 499 * kGiB);
  ASSERT_TRUE(worker->tick(kNow + 1, false).persistenceFailed);
  EXPECT_FALSE(worker->reserveAlert(kNow + 2).alertReservation);
  EXPECT_EQ(onDisk().lastAlertDate, std::nullopt);
}

// The other process writes its alert date between the worker's decision and its save. The conflict
// makes the worker judge the merged state, where an alert one second old already stands, so it
// gives up and leaves that date alone.
TEST_F(DiskHistoryReservationTest, AnotherProcessThatReservedFirstWins) {
  DiskHistoryState theirs = onDisk();
  theirs.lastAlertDate = kNow - 1;
  store->beforeNextSave = [&] { saveAsAnotherProcess(theirs); };
  EXPECT_FALSE(worker->reserveAlert(kNow).alertReservation);
  EXPECT_EQ(onDisk().lastAlertDate, kNow - 1);
}

// The counterpart of the test above: a conflict alone is no refusal. The loss still stands and no
// alert date was added, so the reservation is saved on top of the other folder sample.
TEST_F(DiskHistoryReservationTest, AnotherProcessThatOnlyAddedSamplesDoesNotStopTheReservation) {
  DiskHistoryState theirs = onDisk();
  theirs.folderSamples = {measured("music", kNow - 100)};
  store->beforeNextSave = [&] { saveAsAnotherProcess(theirs); };
  const auto reserved = worker->reserveAlert(kNow);
  ASSERT_TRUE(reserved.alertReservation);
  EXPECT_EQ(onDisk().lastAlertDate, kNow);
  EXPECT_EQ(onDisk().folderSamples, theirs.folderSamples);
}

// One sample has no earlier one to be compared with, so there is no loss, and the refused request
// does not write the file.
TEST_F(DiskHistoryWorkerTest, NoReservationWithoutALoss) {
  EXPECT_FALSE(worker->reserveAlert(kNow).alertReservation) << "no volume sample";
  worker->tick(kNow, false);
  const int saves = store->saves;
  EXPECT_FALSE(worker->reserveAlert(kNow).alertReservation) << "no loss";
  EXPECT_EQ(store->saves, saves);
}

// Only places this computer can have a folder for: no cloud drive, whose local copies Linux lacks.
TEST(DiskHistoryWorkerLive, WatchesTheOverviewsFoldersOnly) {
  test::TempHome home;
  const auto overview = StorageOverviewService::live().locations;
  const auto locations = DiskHistoryWorker::liveLocations();
  // This must be an assertion that stops the test: std::equal below walks `locations` by the
  // length of `overview` and would run past the end of a shorter list.
  ASSERT_EQ(locations.size(), overview.size());
  EXPECT_TRUE(std::equal(overview.begin(), overview.end(), locations.begin()));
  for (const auto& location : locations) EXPECT_FALSE(location.url.empty()) << location.id;
}

TEST(DiskHistoryWorkerLive, TheFirstTickOnThisMachineRecordsTheVolumeAndStartsWithTheLogs) {
  // The temporary home must exist first. The paths below come from environment variables, and a
  // path cannot be built from the null pointer that getenv returns for an unset one.
  test::TempHome home;
  test::writeText(fs::path(std::getenv("XDG_STATE_HOME")) / "app" / "app.log", "started");
  DiskHistoryWorker worker(DiskHistoryWorker::Dependencies::forThisMachine());
  const double now = Dates::secondsSince2001(SystemClock().now());
  const auto tick = worker.tick(now, true);
  EXPECT_FALSE(tick.persistenceFailed);
  EXPECT_FALSE(tick.loadFailure);
  const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "Vesk";
  const DiskHistoryState saved = DiskHistoryCoding::decode(test::readText(folder / "disk-history.json"));
  ASSERT_EQ(saved.volumeSamples.size(), 1u);
  const auto reading = DiskHistoryVolumeReading::read(home.home(), now);
  ASSERT_TRUE(reading);
  EXPECT_EQ(saved.volumeSamples[0].volumeID, reading->sample.volumeID);
  // The first folder measured is the logs folder: under way, or already done.
  const bool logs = tick.measuringLocationID == "logs" ||
                    (saved.folderSamples.size() == 1 && saved.folderSamples[0].locationID == "logs");
  EXPECT_TRUE(logs);
  // The exact listing shows that a save leaves no temporary file behind, only the archive and an
  // empty lock file. Directory order is unspecified, hence the sort.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".disk-history.lock", "disk-history.json"}));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "disk-history.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(folder / ".disk-history.lock"), 0u);
}

}  // namespace
}  // namespace vesk
