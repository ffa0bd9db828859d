#include "App/Settings/SettingsSync.h"

#include <gtest/gtest.h>

#include "Core/Settings/SyncedSettingsFile.h"
#include "Platform/Dates.h"
#include "Platform/Defaults.h"
#include "tests/support/FakeSyncedSettingsSource.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Date = SettingsSync::Date;

const Date kStart = Date{} + 1'800'000'000s;

SyncedSettings withOrder(std::vector<std::string> order) {
  SyncedSettings settings = SyncedSettings::factoryDefaults();
  settings.metricOrder = std::move(order);
  return settings;
}
SyncedSettings withTracking() {
  SyncedSettings settings = SyncedSettings::factoryDefaults();
  settings.tracksSessions = true;
  return settings;
}

// One machine: its own defaults (its own home), clock and live settings, syncing through a
// folder it may share with another machine.
struct Machine {
  Machine(const fs::path& home, const fs::path& syncFolder, SyncedSettings initial = SyncedSettings::factoryDefaults(),
          std::optional<Date> changedAt = std::nullopt)
      : defaults((fs::create_directories(home), home / "defaults.json")) {
    test::qtApp();
    source.value = std::move(initial);
    if (changedAt) defaults.set(SettingsSync::kChangedAtKey, Dates::secondsSince1970(*changedAt));
    defaults.set(SettingsSync::kFolderKey, syncFolder.string());
    scheduler.manualClock().setNow(kStart);
    sync = std::make_unique<SettingsSync>(SettingsSync::Dependencies{&source, &defaults, &scheduler, 2000ms});
  }

  // Waits until no pass runs and the events a pass posts have been handled.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return !sync->isSynchronizing(); }));
    ASSERT_TRUE(test::processPostedEvents());
    ASSERT_TRUE(test::waitUntil([&] { return !sync->isSynchronizing(); }));
  }
  // Starts the engine (its first pass runs at once) and waits for the pass.
  void start() {
    sync->start();
    settle();
  }
  // A local change, and the delayed pass it schedules.
  void change(SyncedSettings next) {
    source.set(std::move(next));
    test::processEvents();
    scheduler.advance(2s);
    settle();
  }
  // The next pass of the 300-second loop.
  void loopPass() {
    scheduler.advance(SettingsSync::kLoopInterval + SettingsSync::kLoopTolerance);
    settle();
  }
  std::optional<Date> changedAt() const {
    auto seconds = defaults.doubleValue(SettingsSync::kChangedAtKey);
    return seconds ? std::optional(Dates::fromSecondsSince1970(*seconds)) : std::nullopt;
  }

  Defaults defaults;
  FakeSyncedSettingsSource source;
  ManualScheduler scheduler;
  std::unique_ptr<SettingsSync> sync;
};

class SettingsSyncTest : public ::testing::Test {
 protected:
  fs::path folder() const { return home.root() / "Sync"; }
  fs::path file() const { return folder() / "Vesk" / "settings.json"; }
  std::optional<SyncedSettingsFile> stored() const {
    return fs::exists(file()) ? SyncedSettingsFile::decode(test::readText(file())) : std::nullopt;
  }
  void writeFile(const SyncedSettings& settings, Date updatedAt, const std::string& name = "settings.json") {
    test::writeText(folder() / "Vesk" / name, SyncedSettingsFile{updatedAt, "FFFFFFFF-0000-4000-8000-000000000000", settings}.encoded());
  }
  void SetUp() override { fs::create_directories(folder()); }

  test::TempHome home;
};

TEST_F(SettingsSyncTest, TwoMachinesConvergeOnTheLastChangeAndIgnoreConflictCopies) {
  Machine a(home.root() / "a", folder());
  Machine b(home.root() / "b", folder());
  a.start();
  b.start();
  EXPECT_FALSE(fs::exists(file()));  // nothing changed anywhere yet

  // A change on A is uploaded two seconds later; B hears the file change and takes it.
  const auto order = withOrder({"network", "cpu", "gpu", "memory", "disk", "temperature"});
  a.change(order);
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->settings, order);
  ASSERT_TRUE(test::waitUntil([&] { return b.source.value == order; }));
  b.settle();
  EXPECT_EQ(b.changedAt(), stored()->updatedAt);

  // A later change on B wins over the older one on A.
  b.scheduler.manualClock().setNow(kStart + 60s);
  b.change(withTracking());
  ASSERT_TRUE(test::waitUntil([&] { return a.source.value == withTracking(); }));
  a.settle();

  // Two changes within one second of each other, A's first: both machines end up with the
  // same settings in the file, and stay there.
  a.scheduler.manualClock().setNow(kStart + 120s + 300ms);
  b.scheduler.manualClock().setNow(kStart + 120s + 700ms);
  SyncedSettings onA = withOrder({"disk", "cpu", "gpu", "memory", "network", "temperature"});
  SyncedSettings onB = SyncedSettings::factoryDefaults();
  onB.desktopAlerts = false;
  a.source.set(onA);
  b.source.set(onB);
  test::processEvents();
  a.scheduler.advance(2s);
  a.settle();
  b.scheduler.advance(2s);
  b.settle();
  for (int round = 0; round < 3; ++round) {
    a.loopPass();
    b.loopPass();
  }
  ASSERT_TRUE(stored());
  EXPECT_EQ(a.source.value, b.source.value);
  EXPECT_EQ(stored()->settings, a.source.value);
  EXPECT_TRUE(a.source.value == onA || a.source.value == onB);

  // Copies a sync client left beside the file, newer and different, are never read.
  const SyncedSettings agreed = a.source.value;
  SyncedSettings other = withOrder({"temperature", "network", "disk", "memory", "gpu", "cpu"});
  writeFile(other, kStart + 24h, "settings (conflicted copy 2026-12-16 074532).json");
  writeFile(other, kStart + 24h, "settings.sync-conflict-20261216-074532-ABCDEFG.json");
  a.loopPass();
  b.loopPass();
  EXPECT_EQ(a.source.value, agreed);
  EXPECT_EQ(b.source.value, agreed);
}

TEST_F(SettingsSyncTest, UnusableFilesAreReplacedOnlyByANewerLocalChange) {
  const std::string valid = SyncedSettingsFile{kStart - 1h, "X", withTracking()}.encoded();
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"not JSON", "{\"deviceID\": "},
      {"wrong types", R"({"deviceID": 1, "settings": [], "updatedAt": true})"},
      {"unknown version", [&] { auto text = valid; text.replace(text.find("\"version\": 2"), 12, "\"version\": 7"); return text; }()},
      {"date past the clock's range", [&] { auto text = valid; text.replace(text.find("\"20"), 5, "\"9999"); return text; }()},
      {"huge", std::string(SettingsSync::kMaxFileBytes + 1, ' ') + valid},
  };
  for (const auto& damaged : files) {
    SCOPED_TRACE(damaged.name);
    {
      // Never changed here: the file stays as it is, nothing is applied, nothing counts as synced.
      test::writeText(file(), damaged.bytes);
      Machine untouched(home.root() / "untouched", folder());
      untouched.start();
      EXPECT_EQ(test::readText(file()), damaged.bytes);
      EXPECT_EQ(untouched.source.applied, 0);
      EXPECT_FALSE(untouched.sync->lastSynced());
      EXPECT_FALSE(untouched.sync->lastError());
    }
    {
      // A local change replaces the file with a usable one and keeps the local settings.
      const auto mine = withOrder({"gpu", "cpu", "memory", "disk", "network", "temperature"});
      test::writeText(file(), damaged.bytes);
      Machine changed(home.root() / "changed", folder(), mine, kStart - 10s);
      changed.start();
      ASSERT_TRUE(stored());
      EXPECT_EQ(stored()->settings, mine);
      EXPECT_EQ(stored()->updatedAt, kStart - 10s);
      EXPECT_EQ(changed.source.value, mine);
      EXPECT_TRUE(changed.sync->lastSynced());
    }
    fs::remove_all(home.root() / "untouched");
    fs::remove_all(home.root() / "changed");
  }
}

TEST_F(SettingsSyncTest, FirstStartStampsCustomisedSettingsAndTakesTheFileOtherwise) {
  writeFile(withTracking(), kStart - 24h);
  const std::string older = test::readText(file());
  {
    // Untouched settings take the file, however old, and upload nothing.
    Machine fresh(home.root() / "fresh", folder());
    fresh.start();
    EXPECT_EQ(fresh.source.value, withTracking());
    EXPECT_EQ(fresh.changedAt(), kStart - 24h);
    EXPECT_EQ(test::readText(file()), older);
  }
  {
    // Settings customised before the first synchronisation count as changed at start.
    const auto mine = withOrder({"memory", "cpu", "gpu", "disk", "network", "temperature"});
    Machine customised(home.root() / "customised", folder(), mine);
    customised.start();
    EXPECT_EQ(customised.changedAt(), kStart);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->settings, mine);
    EXPECT_EQ(stored()->updatedAt, kStart);
  }
}

TEST_F(SettingsSyncTest, ChangeTimesAlwaysGrowAndABurstUploadsOnce) {
  Machine m(home.root() / "m", folder());
  m.start();
  m.source.set(withTracking());
  test::processEvents();
  m.scheduler.advance(1s);
  m.source.set(withOrder({"gpu", "cpu", "memory", "disk", "network", "temperature"}));
  test::processEvents();
  const auto first = m.changedAt();
  m.scheduler.advance(1s);
  m.settle();
  EXPECT_FALSE(fs::exists(file()));  // 2 s after the last change, not the first
  m.scheduler.advance(1s);
  m.settle();
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->settings, m.source.value);

  // The clock set back an hour: the next change time is still a second after the last one.
  m.scheduler.manualClock().setNow(kStart - 1h);
  m.source.set(SyncedSettings::factoryDefaults());
  test::processEvents();
  ASSERT_TRUE(first && m.changedAt());
  EXPECT_EQ(*m.changedAt(), *first + 1s);

  // A change undone before the engine looked is no change at all.
  const auto before = m.changedAt();
  m.source.set(withTracking());
  m.source.set(SyncedSettings::factoryDefaults());
  test::processEvents();
  EXPECT_EQ(m.changedAt(), before);
}

TEST_F(SettingsSyncTest, SwitchAndFolderGateEveryPass) {
  Machine m(home.root() / "m", folder(), withTracking(), kStart);
  m.sync->setEnabled(false);
  m.start();
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(m.defaults.boolValue(SettingsSync::kEnabledKey), false);

  // Switching on runs a pass at once, also when it was on already.
  m.sync->setEnabled(true);
  m.settle();
  ASSERT_TRUE(test::waitUntil([&] { return fs::exists(file()); }));
  m.settle();
  fs::remove(file());
  m.sync->setEnabled(true);
  ASSERT_TRUE(test::waitUntil([&] { return fs::exists(file()); }));
  m.settle();

  // A sync folder that vanished: unavailable, nothing written, no error, last sync kept.
  const auto synced = m.sync->lastSynced();
  fs::remove_all(folder());
  EXPECT_FALSE(m.sync->isAvailable());
  m.loopPass();
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_FALSE(m.sync->lastError());
  EXPECT_EQ(m.sync->lastSynced(), synced);

  // No folder chosen at all.
  m.sync->setSyncFolder({});
  EXPECT_FALSE(m.sync->isAvailable());
  EXPECT_FALSE(m.sync->fileLocation());
  EXPECT_FALSE(m.defaults.value(SettingsSync::kFolderKey));
}

TEST_F(SettingsSyncTest, AFolderThatCannotBeWrittenShowsWhyUntilAPassSucceeds) {
  // Something other than a folder where the app's folder belongs: the upload cannot happen.
  test::writeText(folder() / "Vesk", "in the way");
  Machine m(home.root() / "m", folder(), withTracking(), kStart);
  m.start();
  ASSERT_TRUE(m.sync->lastError());
  EXPECT_NE(m.sync->lastError()->find((folder() / "Vesk").string()), std::string::npos) << *m.sync->lastError();
  EXPECT_FALSE(m.sync->lastSynced());

  fs::remove(folder() / "Vesk");
  m.loopPass();
  EXPECT_FALSE(m.sync->lastError());
  EXPECT_TRUE(m.sync->lastSynced());
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->settings, withTracking());
}

// Requests that come while a pass runs (here the 300-second loop, any number of times) fold into
// exactly one more pass; none makes no second pass.
TEST_F(SettingsSyncTest, RequestsDuringAPassFoldIntoExactlyOneMorePass) {
  writeFile(SyncedSettings::factoryDefaults(), kStart - 1h);  // as this machine has it: nothing to do
  for (const int requests : {0, 1, 3}) {
    Machine m(home.root() / ("m" + std::to_string(requests)), folder());
    int passes = 0;
    bool running = false;
    QObject::connect(m.sync.get(), &SettingsSync::changed, [&] {
      if (m.sync->isSynchronizing() && !running) ++passes;
      running = m.sync->isSynchronizing();
    });
    m.sync->start();  // the first pass reads the file off the main thread
    ASSERT_TRUE(m.sync->isSynchronizing()) << requests;
    for (int i = 0; i < requests; ++i) m.scheduler.advance(SettingsSync::kLoopInterval + SettingsSync::kLoopTolerance);
    m.settle();
    EXPECT_EQ(passes, requests == 0 ? 1 : 2) << requests;
    EXPECT_TRUE(m.sync->lastSynced()) << requests;
  }
}

// The device id stored on this machine goes into the files it writes and breaks the tie between
// changes made in the same second; without one, the first upload makes one and keeps it.
TEST_F(SettingsSyncTest, TheStoredDeviceIDSignsTheFileAndBreaksTiesWithinASecond) {
  const std::string mine = "55555555-0000-4000-8000-000000000000";
  Machine m(home.root() / "m", folder(), withTracking(), kStart);
  m.defaults.set(SettingsSync::kDeviceIDKey, mine);
  m.start();
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->deviceID, mine);

  // Files from the second of this machine's change: the higher id wins.
  const SyncedSettings higher = withOrder({"network", "cpu", "gpu", "memory", "disk", "temperature"});
  const SyncedSettings lower = withOrder({"disk", "cpu", "gpu", "memory", "network", "temperature"});
  test::writeText(file(), SyncedSettingsFile{kStart + 300ms, "66666666-0000-4000-8000-000000000000", higher}.encoded());
  m.loopPass();
  EXPECT_EQ(m.source.value, higher);
  test::writeText(file(), SyncedSettingsFile{kStart + 600ms, "44444444-0000-4000-8000-000000000000", lower}.encoded());
  m.loopPass();
  EXPECT_EQ(m.source.value, higher);
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->settings, higher);
  EXPECT_EQ(stored()->deviceID, mine);

  // A machine without an id: both of its uploads carry the one it made and stored.
  const fs::path other = home.root() / "Other";
  fs::create_directories(other);
  Machine n(home.root() / "n", other);
  n.start();
  const auto otherFile = [&] { return SyncedSettingsFile::decode(test::readText(other / "Vesk" / "settings.json")); };
  n.change(withTracking());
  const auto first = otherFile();
  n.scheduler.manualClock().setNow(kStart + 60s);
  n.change(lower);
  const auto second = otherFile();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->settings, lower);
  EXPECT_FALSE(first->deviceID.empty());
  EXPECT_EQ(second->deviceID, first->deviceID);
  EXPECT_EQ(n.defaults.stringValue(SettingsSync::kDeviceIDKey), first->deviceID);
}

// A "Vesk" entry that is a link (to ~/.claude, say) is refused: the link's folder is neither read
// nor written, its settings.json stays byte for byte as it was, and the settings window says why.
TEST_F(SettingsSyncTest, AVeskLinkIsRefusedAndItsTargetStaysUntouched) {
  const fs::path claude = home.home() / ".claude";
  const std::string hooks = R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "notify"}]}]}})";
  const std::string newer = SyncedSettingsFile{kStart + 1h, "X", withTracking()}.encoded();
  for (const std::string& held : {hooks, newer}) {
    SCOPED_TRACE(held);
    fs::remove_all(claude);
    test::writeText(claude / "settings.json", held);
    fs::remove(folder() / "Vesk");
    fs::create_directory_symlink(claude, folder() / "Vesk");

    Machine m(home.root() / "m", folder(), withOrder({"gpu", "cpu", "memory", "disk", "network", "temperature"}), kStart);
    m.start();
    m.loopPass();
    EXPECT_EQ(test::readText(claude / "settings.json"), held);
    EXPECT_EQ(std::distance(fs::directory_iterator(claude), fs::directory_iterator()), 1) << "no temporary file left there";
    EXPECT_EQ(m.source.applied, 0) << "a file behind the link is never read";
    ASSERT_TRUE(m.sync->lastError());
    EXPECT_EQ(*m.sync->lastError(), "Can't sync the settings: " + (folder() / "Vesk").string() + " is a link, not a folder.");
    EXPECT_FALSE(m.sync->lastSynced());
    fs::remove_all(home.root() / "m");
  }

  // A dangling link: nothing is made where it points.
  fs::remove(folder() / "Vesk");
  fs::create_directory_symlink(home.root() / "nowhere", folder() / "Vesk");
  Machine m(home.root() / "m", folder(), withTracking(), kStart);
  m.start();
  EXPECT_FALSE(fs::exists(home.root() / "nowhere"));
  EXPECT_TRUE(m.sync->lastError());
}

}  // namespace
}  // namespace vesk
