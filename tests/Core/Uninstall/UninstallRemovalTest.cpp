/*
 * Runs real removals by the uninstall service in a temporary home and compares the disk, the
 * returned outcomes and the saved recovery record with what was expected. The tests take a preview
 * first, turn it into a set of selectable ids, arrange one disturbance and then call uninstall, so
 * the disturbance falls between the plan and its execution. Disturbances that must strike in the
 * middle of a run go through hooks: the Trash's move, the open-files answer and the clearing of
 * preferences. Snapshots of the home's files, taken just before a run, show whether a refused run
 * really put things back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "Core/Uninstall/UninstallService.h"
#include "Core/Cleanup/CleanupRegistry.h"
#include "Core/Uninstall/UninstallRecoveryLog.h"
#include "Platform/Uninstall/UninstallFiles.h"
#include "tests/Core/Uninstall/UninstallFixture.h"
#include "tests/support/ChildReport.h"

using namespace vesk;
using test::readText;
using test::writeText;
namespace fs = std::filesystem;

namespace {

using Status = UninstallOutcome::Status;

// The service's user-visible texts are repeated here word for word, so a change of wording there
// has to be made here as well.
const std::string kMoved = "Moved to Trash. To restore it, move the item in the file manager to the original location shown below.";
// Expected instead of kMoved for the preferences item, whose values can be written back by a
// running application.
const std::string kSettingsMoved =
    "Settings backup is in Trash. Restore it manually to the original path with the application closed; preserve any "
    "replacement file.";
// Goes with Status::unverified, where the item has left its place but the run cannot vouch for the
// end state.
const std::string kUnverified = "The final location could not be verified. Check Trash before continuing.";

// Gives each test one application with a launch agent and preferences. Together with its other
// files the preview offers six selectable items, which is where the sixes in the tests come from;
// adding a file for the application in SetUp changes those counts and the index-based checks.
class UninstallRemovalTest : public test::UninstallFixture {
 protected:
  fs::path bundle;
  fs::path agent;
  fs::path preferences;
  // Assigned in SetUp, once the files exist. Tests also read its recoveryRoot and clock to load
  // the recovery record the way the run saved it.
  UninstallService engine;

  // The agent's plist names a program inside the bundle, which ties it to the application, so the
  // bundle path has to be known first.
  void SetUp() override {
    bundle = makeApplication("Foo", "com.example.foo");
    agent = makeAgent("com.example.foo.agent", bundle / "Contents/MacOS/agent");
    preferences = library / "Preferences/com.example.foo.plist";
    // Found by name only: listed, but protected.
    writeText(library / "Application Support/Foo/notes", "notes");
    // A single engine serves the whole test; changes made later to the fixture's clock, owners or
    // running applications are meant to reach it through the fixture.
    engine = service();
  }

  // The files of the fixture by path, with their contents.
  std::map<fs::path, std::string> files() const {
    // Sorted by path, so two snapshots compare equal whatever order the directory is read in.
    std::map<fs::path, std::string> found;
    // Only regular files are recorded. An empty folder left behind does not show up here, which is
    // why staging folders are checked separately.
    for (auto entry = fs::recursive_directory_iterator(home); entry != fs::recursive_directory_iterator(); ++entry)
      if (entry->is_regular_file()) found[entry->path()] = readText(entry->path());
    return found;
  }

  // Keeps the order of the outcomes, so a test can compare a whole run with one list, for example
  // three moved followed by three skipped.
  std::vector<Status> statuses(const UninstallResult& result) const {
    std::vector<Status> list;
    for (const auto& outcome : result.outcomes) list.push_back(outcome.status);
    return list;
  }

  // The folder may not exist before the first move, and is_empty would throw on a missing path, so
  // existence is asked first.
  bool trashIsEmpty() const { return !fs::exists(trashFolder) || fs::is_empty(trashFolder); }

  // Nothing was moved: every file is where it was, nothing is in the Trash or in staging.
  void expectUntouched(const UninstallResult& result, const std::map<fs::path, std::string>& before,
                       const std::string& error) {
    // The error must be present and equal; a run that succeeded fails here.
    EXPECT_EQ(result.error, error);
    // Passes when there are no outcomes at all. A test that depends on their number has to check
    // the size itself.
    for (const auto& outcome : result.outcomes) {
      EXPECT_EQ(outcome.status, Status::skipped) << outcome.item.url;
      EXPECT_EQ(outcome.detail, error);
      EXPECT_FALSE(outcome.recoveryURL);
    }
    // Compares paths and contents together, so a file put back in the wrong place or with other
    // bytes is noticed.
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(trashIsEmpty());
    EXPECT_TRUE(stagingFolders().empty());
    // Reservations must be given back on refusal too, otherwise a later move of the same paths
    // would find them taken.
    EXPECT_EQ(registry->mutationCount(), 0u);
  }
};

}  // namespace

// Follows a complete removal: outcomes in plan order, the agent stopped, preferences cleared, the
// record written. It then uses nothing but the record to undo the removal, proving that the saved
// paths are enough for a restore.
TEST_F(UninstallRemovalTest, MovesEveryChosenItemToTheTrashRecordsItAndCanBeRestoredFromTheRecord) {
  const auto before = files();
  const UninstallPlan plan = preview(engine);
  const auto chosen = selectable(plan);
  ASSERT_EQ(chosen.size(), 6u);
  // The chosen ids are a set, sorted by id, so the expected order has to be rebuilt by walking the
  // plan's items.
  std::vector<Uuid> order;
  for (const auto& planned : plan.items)
    if (chosen.contains(planned.id)) order.push_back(planned.id);
  const UninstallResult result = engine.uninstall(plan, chosen, true);

  EXPECT_FALSE(result.error);
  EXPECT_TRUE(result.extraRecoveryLocations.empty());
  ASSERT_EQ(result.outcomes.size(), 6u);
  for (std::size_t i = 0; i < result.outcomes.size(); ++i) {
    const auto& outcome = result.outcomes[i];
    EXPECT_EQ(outcome.item.id, order[i]) << "in plan order";
    EXPECT_EQ(outcome.status, Status::moved);
    EXPECT_EQ(outcome.detail, outcome.item.kind == UninstallItemKind::preferences ? kSettingsMoved : kMoved);
    ASSERT_TRUE(outcome.recoveryURL);
    EXPECT_TRUE(UninstallFiles::descendant(*outcome.recoveryURL, trashFolder));
    // symlink_status looks at the path itself, so even a dangling link left at the original place
    // would count as still existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outcome.item.url)));
  }
  // Whatever was not moved remains: the plan's items less the six chosen, including the protected
  // folder found by name only.
  EXPECT_TRUE(result.remainingItems().size() == plan.items.size() - 6);
  EXPECT_TRUE(stagingFolders().empty());
  EXPECT_EQ(registry->mutationCount(), 0u);
  // The Trash was told where each item came from.
  ASSERT_EQ(trash->moved.size(), 6u);
  // The bundle goes first. Later tests rely on this when they disturb the first call of the Trash
  // and expect the other items to be skipped.
  EXPECT_EQ(trash->moved[0].original, bundle);

  // The agent was stopped with the identities the preview saw, the preferences backed up and cleared.
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].plist, agent);
  EXPECT_EQ(stopped[0].label, "com.example.foo.agent");
  // The identity comes from the preview's snapshot, not from a fresh look at the plist, so a file
  // swapped in between could be told apart.
  EXPECT_EQ(stopped[0].plistIdentity, item(plan, agent)->snapshot->root().identity);
  EXPECT_EQ(result.stoppedJobs, std::vector<fs::path>{agent});
  EXPECT_EQ(prepared, (std::vector<std::pair<std::string, fs::path>>{{"com.example.foo", preferences}}));
  // The second half is the backup handed over by the preparing step: clearing receives what was
  // prepared before the move.
  EXPECT_EQ(cleared, std::vector<std::string>{"com.example.foo: backup of com.example.foo"});

  // The record names every item's place in the Trash; moving each back restores the home.
  const auto records = UninstallRecoveryLog::load(*engine.recoveryRoot, *engine.clock);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].application, "Foo");
  ASSERT_EQ(records[0].entries.size(), 6u);
  // The record and the outcomes have to agree index by index, both on the original path and on the
  // place in the Trash.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(records[0].entries[i].original, result.outcomes[i].item.url.native());
    EXPECT_EQ(records[0].entries[i].current, result.outcomes[i].recoveryURL->native());
  }
  // Plain renames suffice because the originals are free again and their parent folders were left
  // standing.
  for (const auto& entry : records[0].entries) fs::rename(entry.current, entry.original);
  auto restored = files();
  std::erase_if(restored, [&](const auto& file) { return !UninstallFiles::descendant(file.first, home); });
  EXPECT_EQ(restored, before);
}

// Walks through the refusals one by one, each with its own message. The cases share one fixture,
// so every arrangement has to be undone at the end of the loop; a new case that touches other
// state needs its own line there.
TEST_F(UninstallRemovalTest, RefusesAtEveryCheckBeforeAnythingMoves) {
  const std::string busy = "Close the application and its helpers before uninstalling.";
  const std::string unsafe = "This location cannot be safely removed by Vesk.";
  const std::string changed = "The item changed. Analyze the application again.";
  const std::string expired = "This uninstall preview expired. Analyze the application again.";
  const std::string vendor = "Use the manufacturer's uninstaller for this application's system components.";
  const std::string unverifiable = "Process or file ownership could not be verified.";
  const std::string incomplete = "The whole item could not be verified.";
  // The arrangement may alter the plan, the chosen ids and the local-data acknowledgement before
  // they are passed on; changes to the home, the clock or the fixture's answers go through
  // captures.
  struct Case {
    const char* what;
    std::function<void(UninstallPlan&, std::set<Uuid>&, bool&)> arrange;
    std::string error;
    // True for refusals that come only after the agents were stopped. The files are still
    // untouched then, but the stopped job has to be reported in the result.
    bool agentStopped = false;
  };
  // The flags show the order of the checks: the application itself running is refused before any
  // agent is stopped, while a helper still running or a file in use is refused afterwards. The age
  // of a plan is bounded on both sides: 301 seconds is too old, and a clock set one second before
  // kStart is refused with the same message.
  const Case cases[] = {
      {"a blocked plan", [](auto& plan, auto&, auto&) { plan.blockingReason = "blocked"; }, vendor},
      {"an id of no item", [](auto&, auto& ids, auto&) { ids.insert(Uuid::random()); }, unsafe},
      {"no bundle", [&](auto& plan, auto& ids, auto&) { ids.erase(plan.items[0].id); }, unsafe},
      {"a protected item",
       [&](auto& plan, auto& ids, auto&) {
         // A set reason marks a protected item. Adding such ids by hand gets around selectable(),
         // so the service itself has to refuse them.
         for (const auto& i : plan.items)
           if (i.reason) ids.insert(i.id);
       },
       unsafe},
      {"local data not acknowledged", [](auto&, auto&, bool& local) { local = false; }, unsafe},
      {"a plan 301 seconds old", [&](auto&, auto&, auto&) { clock->advance(std::chrono::seconds(301)); }, expired},
      {"a plan from the future", [&](auto&, auto&, auto&) { clock->setNow(kStart - std::chrono::seconds(1)); }, expired},
      // Each look at the clock finds four more seconds gone: the first re-check of an item runs
      // out of its ten.
      {"a re-check slower than its time limit",
       [&](auto&, auto&, auto&) { clock->stepEachReading(std::chrono::seconds(4)); }, incomplete},
      {"a changed item", [&](auto&, auto&, auto&) { writeText(library / "Caches/com.example.foo/new", "x"); }, changed},
      {"other owner identifiers", [&](auto&, auto&, auto&) { owners["com.example.foo"] = {"x"}; }, changed},
      {"another copy", [&](auto&, auto&, auto&) { makeApplication("Copy", "com.example.foo", false); }, changed},
      {"a system component",
       [&](auto&, auto&, auto&) { writeText(home / "System/LaunchDaemons/com.example.foo.plist", "x"); }, vendor},
      {"the application running", [&](auto&, auto&, auto&) { running = {"com.example.foo"}; }, busy},
      {"a helper running after the agents stopped",
       [&](auto& plan, auto&, auto&) {
         // The plan is given the same new owners. With only the fixture changed, the run would end
         // earlier with the message for a changed item, as in the case of other owner identifiers,
         // and would not reach the check for helpers.
         owners["com.example.foo"] = {"com.example.foo", "com.example.foo.helper"};
         plan.ownerIdentifiers = owners["com.example.foo"];
         running = {"com.example.foo.helper"};
       },
       busy, true},
      {"a file in use", [&](auto& plan, auto&, auto&) { openFilesAnswers = {{plan.items[1].snapshot->root().identity}}; },
       unverifiable, true},
      {"no open-files answer", [&](auto&, auto&, auto&) { openFilesAnswer = false; }, unverifiable, true},
      {"another label",
       [&](auto&, auto&, auto&) {
         // The program still lies in the bundle; only the label differs from the preview. The
         // refusal must come before the stop, since the job named now is not the one previewed.
         writeText(agent, test::infoPlist({{"Label", "com.example.other"}, {"Program", (bundle / "Contents/MacOS/agent").native()}}));
       },
       changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Previewed afresh in each round, because the undoing below rewrites files and an older plan
    // would no longer match them.
    UninstallPlan plan = preview(engine);
    std::set<Uuid> ids = selectable(plan);
    bool local = true;
    c.arrange(plan, ids, local);
    // Taken after the arrangement, which may itself write files; those have to survive the refused
    // run as well.
    const auto before = files();
    const auto result = engine.uninstall(plan, ids, local);
    expectUntouched(result, before, c.error);
    EXPECT_EQ(result.stoppedJobs.size(), c.agentStopped ? 1u : 0u);
    EXPECT_EQ(stopped.size(), c.agentStopped ? 1u : 0u);
    // Undo the arrangement for the next case.
    clock->setNow(kStart);
    // A zero step makes the clock stand still between readings again.
    clock->stepEachReading({});
    owners.clear();
    running.clear();
    openFilesAnswers.clear();
    openFilesAnswer = true;
    // The count of stopped agents is checked per case, so stops from an earlier round must not
    // carry over.
    stopped.clear();
    // Removing something that is not there is no error for remove or remove_all, so the same
    // cleanup serves every case.
    fs::remove(library / "Caches/com.example.foo/new");
    fs::remove_all(applications / "Copy.app");
    fs::remove_all(home / "System");
    // Puts the original label back after the last case; in the other rounds it writes the same
    // content again.
    writeText(agent, test::infoPlist({{"Label", "com.example.foo.agent"}, {"Program", (bundle / "Contents/MacOS/agent").native()}}));
  }
}

// A reservation on a parent folder blocks the whole removal, not just the item below it.
TEST_F(UninstallRemovalTest, AnotherMoveOfAnOverlappingPathIsBusy) {
  const UninstallPlan plan = preview(engine);
  // Caches is the parent of the application's own cache folder, Caches/com.example.foo, so the two
  // overlap without being equal.
  const auto cleanup = registry->reserveMutation({library / "Caches"});
  ASSERT_TRUE(cleanup);
  const auto before = files();
  const auto result = engine.uninstall(plan, selectable(plan), true);
  // Has to come before the check, which expects no reservation to be left; this one belongs to the
  // test.
  registry->releaseMutation(*cleanup);
  expectUntouched(result, before, "Close the application and its helpers before uninstalling.");
  // Six skipped outcomes, so the refusal still reports on every chosen item.
  EXPECT_EQ(result.outcomes.size(), 6u);
  // The conflict is found before the open files are looked at.
  EXPECT_EQ(openFilesAsked, 0);
}

TEST_F(UninstallRemovalTest, FilesOpenedAfterStagingPutEverythingBack) {
  const UninstallPlan plan = preview(engine);
  const auto before = files();
  // Nothing open before staging, the bundle's executable open after it.
  const auto executable = UninstallFiles::stamp(bundle / "Contents/MacOS/Foo").identity;
  // One answer per call, in order. The first lets the run pass and stage its items; the second
  // makes it move them back.
  openFilesAnswers = {{}, {executable}};
  const auto result = engine.uninstall(plan, selectable(plan), true);
  // The message differs from that for a file in use before staging, which says that ownership
  // could not be verified.
  expectUntouched(result, before, "Close the application and its helpers before uninstalling.");
}

TEST_F(UninstallRemovalTest, AnItemThatChangesWhileAnotherMovesIsPutBack) {
  const UninstallPlan plan = preview(engine);
  // The Trash takes the bundle, and meanwhile something writes into the staged cache folder.
  trash->move = [&](int folder, const std::string& name, const fs::path& original, const CleanupIdentity&) {
    // Writes only during the first move, when the other five items are already staged and waiting.
    if (original == bundle) {
      // Staging folders lie next to the items they hold, so the parent folder tells the cache's
      // staging folder from another one holding the same name.
      for (const auto& staging : stagingFolders())
        if (fs::exists(staging / "com.example.foo") && staging.parent_path() == library / "Caches")
          writeText(staging / "com.example.foo/late", "late");
    }
    // The bundle's own move succeeds; only the waiting cache folder has changed.
    return trash->renameInto(folder, name);
  };
  const auto result = engine.uninstall(plan, selectable(plan), true);
  EXPECT_EQ(result.error, "The item changed. Analyze the application again.");
  ASSERT_EQ(result.outcomes.size(), 6u);
  EXPECT_EQ(result.outcomes[0].status, Status::moved);
  EXPECT_EQ(result.outcomes[0].item.url, bundle);
  // One changed item sends back everything that has not reached the Trash, not just itself. The
  // bundle stays there, since it had already been moved.
  for (std::size_t i = 1; i < 6; ++i) {
    EXPECT_EQ(result.outcomes[i].status, Status::skipped) << result.outcomes[i].item.url;
    EXPECT_TRUE(fs::exists(result.outcomes[i].item.url)) << "moved back: " << result.outcomes[i].item.url;
  }
  // The late file travels back with its folder, so nothing written during the run is lost.
  EXPECT_EQ(readText(library / "Caches/com.example.foo/late"), "late");
  EXPECT_TRUE(stagingFolders().empty());
  // The record shows the bundle in the Trash and the rest back where it was.
  const auto records = UninstallRecoveryLog::load(*engine.recoveryRoot, *engine.clock);
  ASSERT_EQ(records.size(), 1u);
  // Entries of items that were moved back are gone from the record; only the bundle still needs
  // restoring.
  ASSERT_EQ(records[0].entries.size(), 1u);
  EXPECT_EQ(records[0].entries[0].original, bundle.native());
}

TEST_F(UninstallRemovalTest, ACancelledRunPutsEveryStagedItemBack) {
  const UninstallPlan plan = preview(engine);
  const auto before = files();
  std::stop_source stop;
  // The second open-files check comes once every item is staged.
  onOpenFiles = [&] {
    // Stopping at the first check would end the run before staging and leave nothing to put back.
    if (openFilesAsked == 2) stop.request_stop();
  };
  const auto result = engine.uninstall(plan, selectable(plan), true, stop.get_token());
  // A cancelled run has no message of its own here: it reports that ownership could not be
  // verified.
  expectUntouched(result, before, "Process or file ownership could not be verified.");
}

// The bundle reaches the Trash, but the record saying so cannot be saved. The run must not go on
// with further items whose places could not be recorded either.
TEST_F(UninstallRemovalTest, ARecordThatCannotBeWrittenAfterTheTrashStopsTheRun) {
  const UninstallPlan plan = preview(engine);
  const fs::path recovery = *engine.recoveryRoot;
  trash->move = [&](int folder, const std::string& name, const fs::path&, const CleanupIdentity&) {
    // The recovery folder is swapped for a link: the next write is refused.
    fs::rename(recovery, recovery.native() + ".old");
    // The link leads to the same folder with the same content, so the refusal is due to the link
    // itself and not to a missing folder.
    fs::create_directory_symlink(recovery.native() + ".old", recovery);
    return trash->renameInto(folder, name);
  };
  const auto result = engine.uninstall(plan, selectable(plan), true);
  EXPECT_EQ(result.error, "This location cannot be safely removed by Vesk.");
  ASSERT_EQ(result.outcomes.size(), 6u);
  // Still moved, because the item really is in the Rubbish; the detail carries the warning about
  // the record.
  EXPECT_EQ(result.outcomes[0].status, Status::moved);
  EXPECT_EQ(result.outcomes[0].detail,
            "The item is in Trash, but its recovery record could not be saved. Review the recovery location in the "
            "file manager.");
  for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(result.outcomes[i].status, Status::skipped);
  // Preferences are cleared only after their own move, which this run does not get to.
  EXPECT_TRUE(cleared.empty());
}

TEST_F(UninstallRemovalTest, ATrashThatReportsAnotherPlaceLeavesTheItemUnverified) {
  const UninstallPlan plan = preview(engine);
  trash->move = [&](int folder, const std::string& name, const fs::path&, const CleanupIdentity&) {
    // The move really happens, but the path returned below was never created, so the Trash's
    // answer and the disk disagree.
    trash->renameInto(folder, name);
    return trashFolder / ("elsewhere-" + name);
  };
  const auto result = engine.uninstall(plan, selectable(plan), true);
  EXPECT_EQ(result.error, "The item changed. Analyze the application again.");
  ASSERT_FALSE(result.outcomes.empty());
  EXPECT_EQ(result.outcomes[0].status, Status::unverified);
  EXPECT_EQ(result.outcomes[0].detail, kUnverified);
  // Where the witness found it.
  EXPECT_EQ(result.outcomes[0].recoveryURL, trashFolder / "Foo.app");
  for (std::size_t i = 1; i < result.outcomes.size(); ++i) EXPECT_EQ(result.outcomes[i].status, Status::skipped);
  // The record holds the place where the bundle really is, not the one the Trash claimed. at()
  // turns a missing record or entry into a test failure instead of undefined behaviour.
  EXPECT_EQ(UninstallRecoveryLog::load(*engine.recoveryRoot, *engine.clock).at(0).entries.at(0).current,
            (trashFolder / "Foo.app").native());
}

TEST_F(UninstallRemovalTest, APreferenceFileWrittenBackEmptyFollowsToTheTrash) {
  const UninstallPlan plan = preview(engine);
  // Runs while the preferences are being cleared, when the original file is already in the Trash,
  // and puts a plist without values in its place.
  onClear = [&] { writeText(preferences, test::infoPlist({})); };
  auto result = engine.uninstall(plan, selectable(plan), true);
  EXPECT_FALSE(result.error);
  // The extra file gets no outcome of its own: there are still six, though seven moves reach the
  // Trash.
  EXPECT_EQ(statuses(result), std::vector<Status>(6, Status::moved));
  EXPECT_FALSE(fs::exists(preferences));
  ASSERT_EQ(trash->moved.size(), 7u);
  // Preferences are the third item, index 2, so the empty file follows directly at index 3, ahead
  // of the remaining items.
  EXPECT_EQ(trash->moved[3].original, preferences);
  EXPECT_EQ(trash->moved[3].trashed.filename(), "EmptyPreferences.plist");
  EXPECT_TRUE(result.extraRecoveryLocations.empty());
  EXPECT_TRUE(stagingFolders().empty());
}

TEST_F(UninstallRemovalTest, APreferenceFileWrittenBackWithValuesStopsTheRun) {
  const UninstallPlan plan = preview(engine);
  // A plist with a value counts as new user data, unlike the empty one in the test before.
  onClear = [&] { writeText(preferences, test::infoPlist({{"Theme", "light"}})); };
  const auto result = engine.uninstall(plan, selectable(plan), true);
  EXPECT_EQ(result.error, "The item changed. Analyze the application again.");
  // The third outcome is the preferences item: its original file did reach the Trash, so it counts
  // as moved, and the run stops only for those after it.
  EXPECT_EQ(statuses(result), (std::vector<Status>{Status::moved, Status::moved, Status::moved, Status::skipped,
                                                   Status::skipped, Status::skipped}));
  // The file written back stays in place with its value.
  EXPECT_EQ(readText(preferences), test::infoPlist({{"Theme", "light"}}));
  for (std::size_t i = 3; i < 6; ++i) EXPECT_TRUE(fs::exists(result.outcomes[i].item.url));
}

// Only the certain absence of the preference file proves that nothing was written back: when
// its folder cannot be examined, the item is not reported as done.
TEST_F(UninstallRemovalTest, APreferenceFolderThatCannotBeExaminedLeavesTheItemUnverified) {
  const UninstallPlan plan = preview(engine);
  onClear = [&] {
    // The folder stays reachable under its old name, but through a link, so looking for the file
    // there no longer gives a certain answer.
    fs::rename(library / "Preferences", library / "Preferences.real");
    fs::create_directory_symlink(library / "Preferences.real", library / "Preferences");
  };
  const auto result = engine.uninstall(plan, selectable(plan), true);
  EXPECT_EQ(result.error, "This location cannot be safely removed by Vesk.");
  ASSERT_EQ(result.outcomes.size(), 6u);
  EXPECT_EQ(result.outcomes[2].item.kind, UninstallItemKind::preferences);
  EXPECT_EQ(result.outcomes[2].status, Status::unverified);
  EXPECT_EQ(result.outcomes[2].detail, kUnverified);
  // The place in the Trash is still given, so the user can find the file although the item is
  // unverified.
  EXPECT_TRUE(result.outcomes[2].recoveryURL);
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(result.outcomes[i].status, Status::skipped);
}

// The app is killed in the middle of a removal: the bundle is in the Trash, the other items
// wait in their staging folders. The record says where each one is, and the user puts them back.
TEST_F(UninstallRemovalTest, AnInterruptedRemovalIsFinishedFromItsRecord) {
  const UninstallPlan plan = preview(engine);
  const auto before = files();
  int calls = 0;
  trash->move = [&](int folder, const std::string& name, const fs::path&, const CleanupIdentity&) -> fs::path {
    // The first call moves the bundle; the second ends the process on the spot. _exit runs no
    // destructors, so nothing gets a chance to move the staged items back.
    if (++calls == 2) ::_exit(0);
    return trash->renameInto(folder, name);
  };
  // The removal runs in a child process because _exit would end the test program too. An empty
  // report shows that the child ended before it could return its text.
  EXPECT_EQ(test::reportFromAChild([&] {
              engine.uninstall(plan, selectable(plan), true);
              return std::string("the removal ended");
            }),
            "");
  EXPECT_FALSE(fs::exists(bundle));
  // Six items less the bundle, each in a staging folder of its own.
  EXPECT_EQ(stagingFolders().size(), 5u);

  const auto records = UninstallRecoveryLog::load(*engine.recoveryRoot, *engine.clock);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].entries.size(), 6u);
  EXPECT_EQ(records[0].entries[0].current, (trashFolder / "Foo.app").native());
  for (const auto& entry : records[0].entries) {
    EXPECT_TRUE(fs::exists(entry.current)) << entry.current;
    // The same rename serves both kinds of entry, the bundle from the Trash and the others from
    // staging.
    fs::rename(entry.current, entry.original);
  }
  // The emptied staging folders are the user's to remove; the inventory ignores them meanwhile.
  for (const auto& staging : stagingFolders()) {
    EXPECT_TRUE(fs::is_empty(staging));
    // remove deletes a folder only when it is empty, so an item left inside would make this throw.
    fs::remove(staging);
  }
  EXPECT_EQ(files(), before);
  EXPECT_EQ(inventory(engine).applications.size(), 1u);
}
