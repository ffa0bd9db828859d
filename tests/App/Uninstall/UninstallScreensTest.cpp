// The uninstaller window's screens as blocks: the application list, the plan review, the
// results and the recovery records, the progress row and the footer.
#include <gtest/gtest.h>

#include "App/Uninstall/UninstallApplicationList.h"
#include "App/Uninstall/UninstallPlanReview.h"
#include "App/Uninstall/UninstallResults.h"
#include "App/Uninstall/UninstallView.h"
#include "Core/System/MetricFormat.h"
#include "tests/App/FileLists/BlockSearch.h"
#include "tests/App/Uninstall/UninstallModelHarness.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Block = CleanupBlock;
using Kind = UninstallItemKind;
using Phase = UninstallModel::Phase;
using Direction = CleanupSortDirection;
using ItemSort = UninstallPlanReview::ItemSort;
using Status = UninstallOutcome::Status;
using test::find;
using test::findAll;
using test::hasText;

// Blocks are plain values built from the model and `state` at the time of the call, so a test acts
// through a block's `action` or `toggled` and then builds the blocks again to see the effect. The
// desktop calls are replaced by recorders: what a button would open ends up in `revealed`, `links`
// or `loginItemsOpened`.
class UninstallScreens : public ::testing::Test {
 protected:
  // The context keeps a raw pointer to the harness's model and the address of `state`, and the
  // callbacks capture `this`. `h` and `state` are declared before `context`, so they are built
  // before it and destroyed after it.
  UninstallScreens() {
    context.model = h.model.get();
    context.desktop.reveal = [this](const fs::path& path) { revealed.push_back(path); };
    context.desktop.openLoginItems = [this] { ++loginItemsOpened; };
    context.desktop.openLink = [this](const QUrl& url) { links.push_back(url); };
    context.locale = "en";
    context.state = &state;
    // Redrawing does nothing here; each test rebuilds the blocks itself after a change.
    context.redraw = [] {};
  }
  // Dereferences the plan without a check, so the model must already hold one, as it does after
  // `inspectFoo()` succeeds.
  std::vector<Block> planBlocks() { return UninstallPlanReview::blocks(*h.model->plan(), context); }
  // Joins name and path, because the name alone could not show the order of two applications that
  // are both called "Same". Search and direction come from `state`, so a test changes those and
  // calls this again.
  std::vector<std::string> listedNames() {
    std::vector<std::string> names;
    for (const auto& app : UninstallApplicationList::applications(h.model->inventory(), state.search, state.direction, "en"))
      names.push_back(app.name + " " + app.url.string());
    return names;
  }
  // The model sees the new list only through a scan, so the engine's inventory is replaced first
  // and then loaded. A failing ASSERT leaves only this helper: the calling test is marked as
  // failed but runs on.
  void setApplications(std::vector<UninstallApplication> applications) {
    h.engine->inventory->applications = std::move(applications);
    ASSERT_TRUE(h.load());
  }

  test::UninstallHarness h;
  UninstallViewState state;
  UninstallContext context;
  std::vector<fs::path> revealed;
  std::vector<QUrl> links;
  int loginItemsOpened = 0;
};

TEST_F(UninstallScreens, SearchIgnoresCaseInNamesAndIdentifiers) {
  // The three identifiers share no prefix: "COM.EXAMPLE" can match only com.example.foo, although
  // de.example.road contains "example" too.
  setApplications({test::application("Foo", "com.example.foo"), test::application("Gimp", "org.gimp.GIMP"),
                   test::application("Straße", "de.example.road")});
  // "STRASSE" finds "Straße" only if the comparison folds ß to ss; lowering each letter on its own
  // would leave the two different. An empty search matches all three applications.
  const struct {
    std::string search;
    std::vector<std::string> names;
  } cases[] = {
      {"", {"Foo", "Gimp", "Straße"}},
      {"FOO", {"Foo"}},
      {"GIMP", {"Gimp"}},
      {"COM.EXAMPLE", {"Foo"}},
      {"STRASSE", {"Straße"}},
      {" foo", {}},  // not trimmed
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const auto& app : UninstallApplicationList::applications(h.model->inventory(), c.search, Direction::ascending, "en"))
      names.push_back(app.name);
    EXPECT_EQ(names, c.names) << c.search;
  }
}

TEST_F(UninstallScreens, ApplicationsListByNameWithNumbersByValueThenByPath) {
  // Compared digit by digit, "App 10" would come before "app 9", because 1 is less than 9. The
  // expected order needs the digits read as the numbers 9 and 10, and the case of the first letter
  // ignored.
  setApplications({test::application("App 10", "a.ten"), test::application("app 9", "a.nine"),
                   test::application("Same", "a.one", "/z"), test::application("Same", "a.two", "/a")});
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"app 9 /home/u/Applications/app 9.app",
                                                     "App 10 /home/u/Applications/App 10.app", "Same /a/Same.app",
                                                     "Same /z/Same.app"}));
  // Only the names are reversed. The two "Same" entries keep /a before /z, so the path that breaks
  // the tie is compared upwards in both directions.
  state.direction = Direction::descending;
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Same /a/Same.app", "Same /z/Same.app",
                                                     "App 10 /home/u/Applications/App 10.app",
                                                     "app 9 /home/u/Applications/app 9.app"}));
}

TEST_F(UninstallScreens, TheListBeforeAndAfterScans) {
  // Before the first scan ends: the heading, no rows and no empty text.
  h.engine->scanGate.close();
  // The scan is started on the model directly, since with the gate closed it cannot end yet; the
  // blocks below are therefore built while no inventory has arrived.
  h.model->load();
  auto blocks = UninstallApplicationList::blocks(context);
  EXPECT_TRUE(hasText(blocks, "Applications in standard installation folders"));
  EXPECT_FALSE(find(blocks, "application:") || find(blocks, "empty"));
  h.engine->scanGate.open();
  ASSERT_TRUE(h.settle());

  // Rows: name, version (empty when there is none, with no placeholder), path, the button.
  UninstallApplication unversioned = test::application("Bare", "com.example.bare");
  // The row still has its version block, with an empty text, which is why the list of texts below
  // holds three entries and the second child is checked separately.
  unversioned.version.clear();
  setApplications({h.engine->foo, unversioned});
  blocks = UninstallApplicationList::blocks(context);
  // `row` points into `blocks`, so it must not be used once `blocks` is assigned again.
  const Block* row = find(blocks, "application:/home/u/Applications/Bare.app");
  ASSERT_TRUE(row);
  EXPECT_EQ(test::texts({*row}), (std::vector<std::string>{"Bare", "/home/u/Applications/Bare.app",
                                                           "Inspect related files"}));
  EXPECT_EQ(row->children[0].children[1].text, "");
  EXPECT_TRUE(row->children[0].children[0].fromDisk);
  // The action changes the phase before it returns, so the next two checks need no wait. The list
  // is built anew for the second one, because the blocks made earlier still carry the old
  // `enabled` value.
  find({*row}, "inspect")->action();
  EXPECT_EQ(h.model->phase(), Phase::preparing);
  EXPECT_FALSE(find(UninstallApplicationList::blocks(context), "inspect")->enabled);
  ASSERT_TRUE(h.settle());
  // The finished inspection left a plan in the model; going back leaves it before the list is
  // examined again.
  h.model->back();

  // An empty list or an empty search result says so; an incomplete list says that too.
  state.search = "nothing like it";
  EXPECT_TRUE(find(UninstallApplicationList::blocks(context), "empty"));
  state.search.clear();
  // No applications, not complete, and one notice. The list replaces the notice's own wording with
  // one general sentence, so the raw text must not appear.
  h.engine->inventory = UninstallInventory{{}, false, {"Application metadata was rejected."}, {}};
  ASSERT_TRUE(h.load());
  blocks = UninstallApplicationList::blocks(context);
  EXPECT_TRUE(hasText(blocks, "No matching applications found."));
  EXPECT_TRUE(hasText(blocks, "The application list is incomplete. Some locations could not be checked."));
  EXPECT_FALSE(hasText(blocks, "Application metadata was rejected."));
}

TEST_F(UninstallScreens, ABlockedPlanCanBeLookedAtButNotActedOn) {
  auto plan = test::fooPlan(h.engine->foo);
  // The plan is changed before it is handed to the engine, and the engine gets it before the
  // inspection, because the review is built from the model's plan and not from this local
  // variable.
  plan.blockingReason = "Use the manufacturer's uninstaller for this application's system components.";
  plan.application.hasLoginItems = true;
  h.engine->preview = plan;
  ASSERT_TRUE(h.inspectFoo());
  const auto blocks = planBlocks();
  ASSERT_TRUE(find(blocks, "blockingReason"));
  EXPECT_EQ(find(blocks, "blockingReason")->tone, Block::Tone::orange);
  EXPECT_FALSE(find(blocks, "selectVerified") || find(blocks, "sortControls"));
  // The first child of an item row is its checkbox. A blocked plan disables all of them, including
  // those of measured items that could be ticked in an open plan.
  for (const Block* row : findAll(blocks, "item:")) EXPECT_FALSE(row->children[0].enabled) << row->name;
  find(blocks, "showApplication")->action();
  EXPECT_EQ(revealed, std::vector<fs::path>{plan.application.url});
  // Only the path of the link is compared, so the host is left open by this test.
  find(blocks, "systemComponents")->action();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].path(), QStringLiteral("/en-gb/102610"));
  // This button is there because `hasLoginItems` was set above; the unchanged plan in the next
  // test has none.
  find(blocks, "openLoginItems")->action();
  EXPECT_EQ(loginItemsOpened, 1);
}

TEST_F(UninstallScreens, ThePlanReviewOfAnOpenPlan) {
  ASSERT_TRUE(h.inspectFoo());
  auto blocks = planBlocks();
  EXPECT_EQ(find(blocks, "application")->text, "Foo");
  EXPECT_FALSE(find(blocks, "blockingReason") || find(blocks, "showApplication") || find(blocks, "openLoginItems"));
  EXPECT_TRUE(hasText(blocks, "Host-specific preferences may remain."));
  // Checkboxes: only measured items without a reason can be ticked; the application starts ticked.
  const auto& items = h.model->plan()->items;
  // The rule for a row is checked against the item itself and not against a fixed table: the box
  // is enabled with a snapshot and no reason, "Not measured" appears exactly without a snapshot,
  // and the reason block exactly with a reason.
  for (const UninstallItem& each : items) {
    const Block* row = find(blocks, "item:" + each.id.text());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->children[0].enabled, each.snapshot && !each.reason) << each.url;
    EXPECT_EQ(row->children[0].checked, each.kind == Kind::application) << each.url;
    EXPECT_EQ(hasText({*row}, "Not measured"), !each.snapshot) << each.url;
    EXPECT_EQ(static_cast<bool>(find({*row}, "reason")), each.reason.has_value()) << each.url;
  }
  // The expected size goes through the same formatter as the screen, so the test does not depend
  // on how 5000 bytes are worded.
  EXPECT_TRUE(hasText({*find(blocks, "item:" + items[0].id.text())}, MetricFormat::fileBytes(5000, "en")));

  // "Select verified related items" replaces the selection with every selectable item.
  h.model->setSelectedIDs({items[5].id});
  find(blocks, "selectVerified")->action();
  EXPECT_EQ(h.model->selectedIDs(), (std::set<Uuid>{items[0].id, items[1].id, items[2].id, items[3].id}));

  // Ticked data or settings ask for the consent, which goes with them.
  blocks = planBlocks();
  const Block* consent = find(blocks, "acknowledgeData");
  ASSERT_TRUE(consent);
  // The toggle goes straight to the model, so the result is read there and not from the block,
  // whose own values stay as they were built.
  consent->toggled(true);
  EXPECT_TRUE(h.model->acknowledgedLocalData());
  // The callbacks of blocks built earlier still act on the model, so both boxes can be unticked
  // without a rebuild. Only the check for the consent needs new blocks.
  find(blocks, "item:" + items[2].id.text())->children[0].toggled(false);
  find(blocks, "item:" + items[3].id.text())->children[0].toggled(false);
  // The pointer from `find` leads into the temporary list and is valid only within this statement,
  // so it is tested at once and not kept.
  EXPECT_FALSE(find(planBlocks(), "acknowledgeData"));
  // The third child of an item row is the button that shows the item in its folder.
  find(blocks, "item:" + items[1].id.text())->children[2].action();
  EXPECT_EQ(revealed, std::vector<fs::path>{items[1].url});

  // Busy: the checkboxes, the buttons and the consent are disabled; the pickers are not.
  h.model->setSelected(items[2].id, true);
  h.model->requestConfirmation();
  h.model->setAcknowledgedLocalData(true);
  h.model->requestConfirmation();
  // The gate is closed before the removal starts, which holds the model in `removing` while the
  // blocks are read. It is opened again and the work waited for, so that nothing runs on when the
  // fixture is destroyed.
  h.engine->removalGate.close();
  h.model->removeConfirmed();
  ASSERT_EQ(h.model->phase(), Phase::removing);
  blocks = planBlocks();
  EXPECT_FALSE(find(blocks, "selectVerified")->enabled);
  EXPECT_FALSE(find(blocks, "acknowledgeData")->enabled);
  for (const Block* row : findAll(blocks, "item:")) {
    EXPECT_FALSE(row->children[0].enabled);
    EXPECT_FALSE(row->children[2].enabled);
  }
  // Sorting changes only the view and not the selection, so it may stay available during a
  // removal.
  EXPECT_TRUE(find(blocks, "sortBy")->enabled && find(blocks, "order")->enabled);
  h.engine->removalGate.open();
  ASSERT_TRUE(h.settle());
}

TEST(UninstallItemOrder, SizeNameAndLastModified) {
  // The kind is the same for all items, so it cannot influence the order. The snapshot gives the
  // size and then the modification time; `nullopt` stands for an item that was not measured.
  const auto item = [](const std::string& path, std::optional<UninstallSnapshot> shot) {
    return test::item(path, Kind::data, std::move(shot));
  };
  const std::vector<UninstallItem> items{
      item("/x/big", test::snapshot(900, 100)), item("/x/small", test::snapshot(10, 300)),
      item("/x/log10", test::snapshot(50, 0)),  item("/x/log2", test::snapshot(50, -5)),
      item("/x/zeta", std::nullopt),            item("/x/alpha", std::nullopt),
      item("/y/Small", test::snapshot(20, 200)),
  };
  // By size, items without a measurement come last in both directions, but names break ties in the
  // chosen direction: the two of 50 bytes run log2, log10 upwards and log10, log2 downwards, and
  // the unmeasured pair turns round as well. By activity, log2 with -5 and log10 with 0 join the
  // unmeasured items and are sorted among them by name, which puts alpha before log2 and zeta
  // after log10.
  const struct {
    ItemSort sort;
    Direction direction;
    std::vector<std::string> order;
  } cases[] = {
      {ItemSort::size, Direction::ascending,
       {"/x/small", "/y/Small", "/x/log2", "/x/log10", "/x/big", "/x/alpha", "/x/zeta"}},
      {ItemSort::size, Direction::descending,
       {"/x/big", "/x/log10", "/x/log2", "/y/Small", "/x/small", "/x/zeta", "/x/alpha"}},
      // Names that differ only in case go by path, smaller first, in both directions.
      {ItemSort::name, Direction::ascending,
       {"/x/alpha", "/x/big", "/x/log2", "/x/log10", "/x/small", "/y/Small", "/x/zeta"}},
      {ItemSort::name, Direction::descending,
       {"/x/zeta", "/x/small", "/y/Small", "/x/log10", "/x/log2", "/x/big", "/x/alpha"}},
      // A modification at or before 1970 counts as none.
      {ItemSort::activity, Direction::ascending,
       {"/x/big", "/y/Small", "/x/small", "/x/alpha", "/x/log2", "/x/log10", "/x/zeta"}},
  };
  // Paths are collected because /x/small and /y/Small differ by name only in case, and the path
  // shows which of them came first.
  for (const auto& c : cases) {
    std::vector<std::string> order;
    for (const auto& each : UninstallPlanReview::orderedItems(items, c.sort, c.direction, "en"))
      order.push_back(each.url.string());
    EXPECT_EQ(order, c.order) << static_cast<int>(c.sort) << " " << rawValue(c.direction);
  }
}

// Builds an outcome for a measured item. The detail is made from the file name, for example
// "Detail of a" for /h/a, so each card's text can be traced to its item. Without `recovery` the
// outcome has no known place to restore from.
UninstallOutcome outcome(const fs::path& url, Kind kind, Status status, std::optional<fs::path> recovery = std::nullopt) {
  return {test::item(url, kind, test::snapshot(1)), status, "Detail of " + url.filename().string(), recovery};
}

TEST_F(UninstallScreens, WhatTheResultsSay) {
  const auto app = outcome("/h/Applications/Foo.app", Kind::application, Status::moved, "/t/Foo.app");
  const auto prefs = outcome("/h/Library/Preferences/foo.plist", Kind::preferences, Status::moved, "/b/foo.plist");
  const auto plain = outcome("/h/Library/Caches/foo", Kind::cache, Status::moved);
  const std::string trash = "To restore an item from Trash, move it in the file manager to the original location "
                            "shown below. Keep any existing item at that location.";
  const std::string settings = "Settings backups require manual recovery. Show the backup in the file manager and "
                               "copy it to the original location shown below. Keep any existing item there.";
  // Which notes appear depends on the kind and on a recovery location: preferences with one bring
  // the settings note, another item with one brings the restore note, and a moved item without one
  // brings neither. The last case lists the preferences first, yet the restore note still precedes
  // the settings note.
  const struct {
    const char* name;
    std::vector<UninstallOutcome> outcomes;
    std::vector<std::string> notes;  // in order
  } cases[] = {
      {"no recovery locations", {plain}, {"trashNote"}},
      {"a settings backup only", {prefs}, {"trashNote", "settingsNote"}},
      {"both", {prefs, app}, {"trashNote", "restoreNote", "settingsNote"}},
  };
  for (const auto& c : cases) {
    UninstallResult result;
    result.outcomes = c.outcomes;
    // Every outcome's item is also put in the plan, so no planned item lacks an outcome and the
    // note on remaining items must stay away.
    for (const auto& each : c.outcomes) result.plan.items.push_back(each.item);
    const auto blocks = UninstallResults::blocks(result, context);
    std::vector<std::string> notes;
    // Only the top level is walked, which keeps the notes in the order in which they are shown.
    for (const Block& block : blocks)
      if (block.name.ends_with("Note")) notes.push_back(block.name);
    EXPECT_EQ(notes, c.notes) << c.name;
    EXPECT_EQ(blocks.front().text, "Uninstall result") << c.name;
    EXPECT_FALSE(find(blocks, "resultError") || find(blocks, "stoppedJobs") || find(blocks, "extraNote") ||
                 find(blocks, "remainingNote"))
        << c.name;
    // The count is three only in the last case, the one with an item to restore from Trash; the
    // settings text belongs to the last two.
    EXPECT_EQ(hasText(blocks, trash), c.notes.size() == 3) << c.name;
    EXPECT_EQ(hasText(blocks, settings), c.notes.back() == "settingsNote") << c.name;
  }
}

// The symbol depends on the status alone: only `moved` gets the checkmark. The warning needs
// `unverified`, and its wording depends on whether a recovery path is known. The recovery rows and
// their button follow the path and not the status.
TEST_F(UninstallScreens, OutcomeCards) {
  const struct {
    const char* name;
    UninstallOutcome outcome;
    const char* symbol;
    const char* warning;
    bool recovery;
  } cases[] = {
      {"moved", outcome("/h/a", Kind::cache, Status::moved), "checkmark.circle", nullptr, false},
      {"moved to a place", outcome("/h/b", Kind::cache, Status::moved, "/t/b"), "checkmark.circle", nullptr, true},
      {"unverified, nowhere",
       outcome("/h/c", Kind::cache, Status::unverified), "exclamationmark.triangle",
       "The item moved, but its final location is unknown. Check Trash manually before taking further action.", false},
      {"unverified, somewhere", outcome("/h/d", Kind::cache, Status::unverified, "/t/d"), "exclamationmark.triangle",
       "The final location is unverified. Check the shown recovery path in the file manager before taking further "
       "action.",
       true},
      {"failed", outcome("/h/e", Kind::cache, Status::failed), "exclamationmark.triangle", nullptr, false},
      {"skipped", outcome("/h/f", Kind::cache, Status::skipped), "exclamationmark.triangle", nullptr, false},
  };
  for (const auto& c : cases) {
    UninstallResult result;
    result.outcomes = {c.outcome};
    const auto blocks = UninstallResults::blocks(result, context);
    const Block* card = find(blocks, "outcome:" + c.outcome.item.url.string());
    ASSERT_TRUE(card) << c.name;
    // A named copy of the card limits the searches to it and keeps the pointers from `find` valid
    // over several statements.
    const std::vector<Block> inside{*card};
    EXPECT_EQ(find(inside, "detail")->symbol, c.symbol) << c.name;
    EXPECT_EQ(find(inside, "detail")->text, c.outcome.detail) << c.name;
    // A missing block and a null warning both become an empty string, so one comparison covers
    // cards with and without a warning.
    EXPECT_EQ(find(inside, "unverified") ? find(inside, "unverified")->text : "", c.warning ? c.warning : "") << c.name;
    EXPECT_TRUE(hasText(inside, "Original location") && hasText(inside, c.outcome.item.url.string())) << c.name;
    EXPECT_EQ(hasText(inside, "Recovery location"), c.recovery) << c.name;
    EXPECT_EQ(static_cast<bool>(find(inside, "showRecovery")), c.recovery) << c.name;
  }

  // The card's buttons show the recovery location and the original folder.
  UninstallResult result;
  result.outcomes = {outcome("/h/Library/Caches/foo", Kind::cache, Status::moved, "/t/foo")};
  const auto blocks = UninstallResults::blocks(result, context);
  find(blocks, "showRecovery")->action();
  find(blocks, "showOriginal")->action();
  // The original location opens its parent folder, /h/Library/Caches, since the item itself has
  // been moved out of it.
  EXPECT_EQ(revealed, (std::vector<fs::path>{"/t/foo", "/h/Library/Caches"}));
}

// A failed item is not among the items left in place; an item without an outcome is.
TEST_F(UninstallScreens, ErrorsExtraLocationsAndItemsLeftInPlace) {
  UninstallResult result;
  const auto failed = outcome("/h/failed", Kind::cache, Status::failed);
  const auto untouched = test::item("/h/untouched", Kind::logs, test::snapshot(1));
  // Both items are planned but only one has an outcome. What was left in place is the difference
  // between the two lists, here /h/untouched alone.
  result.plan.items = {failed.item, untouched};
  result.outcomes = {failed};
  result.error = "Close the application and its helpers before uninstalling.";
  result.stoppedJobs = {"/h/Library/LaunchAgents/foo.plist"};
  result.extraRecoveryLocations = {"/h/.vesk-uninstall-X"};
  const auto blocks = UninstallResults::blocks(result, context);
  EXPECT_EQ(find(blocks, "resultError")->text, *result.error);
  EXPECT_EQ(find(blocks, "resultError")->tone, Block::Tone::orange);
  EXPECT_TRUE(find(blocks, "stoppedJobs"));
  EXPECT_EQ(find(blocks, "extraNote")->tone, Block::Tone::orange);
  EXPECT_EQ(find(blocks, "extraLocation")->text, "/h/.vesk-uninstall-X");
  std::vector<std::string> remaining;
  for (const Block* each : findAll(blocks, "remaining")) remaining.push_back(each->text);
  EXPECT_EQ(remaining, std::vector<std::string>{"/h/untouched"});

  // While busy the cards' buttons are disabled; the extra location's is not.
  ASSERT_TRUE(h.inspectFoo());
  // Only the application is ticked after an inspection, so this removal needs no consent. The
  // closed gate keeps the model busy for the checks below.
  h.engine->removalGate.close();
  h.model->requestConfirmation();
  h.model->removeConfirmed();
  // This result is made by hand and does not belong to the running removal; the buttons take their
  // busy state from the context's model. The extra location set above is still in `result`, so its
  // button is there to compare.
  result.outcomes = {outcome("/h/x", Kind::cache, Status::moved, "/t/x")};
  const auto busy = UninstallResults::blocks(result, context);
  EXPECT_FALSE(find(busy, "showRecovery")->enabled || find(busy, "showOriginal")->enabled);
  EXPECT_TRUE(find(busy, "showExtra")->enabled);
  h.engine->removalGate.open();
  ASSERT_TRUE(h.settle());
}

TEST_F(UninstallScreens, TheRecoveryRecordsSection) {
  // Before a load: the folder's button only.
  auto blocks = UninstallResults::recoverySection(context);
  ASSERT_EQ(blocks.size(), 1u);
  blocks[0].action();
  // The harness has a recovery folder by default, so it can be dereferenced; the one made with
  // `false` below has none.
  EXPECT_EQ(revealed, std::vector<fs::path>{*h.model->recoveryRoot()});

  ASSERT_TRUE(h.load());
  blocks = UninstallResults::recoverySection(context);
  const Block* fold = find(blocks, "previousRecoveries");
  ASSERT_TRUE(fold);
  EXPECT_FALSE(fold->expanded);
  // The toggle stores the choice in `state` and leaves the block alone, so the section must be
  // built again to show its records.
  fold->toggled(true);
  EXPECT_TRUE(state.recoveriesExpanded);
  const auto& record = h.model->recoveries()[0];
  blocks = UninstallResults::recoverySection(context);
  EXPECT_TRUE(hasText(blocks, "Up to 100 recent recovery records are shown. Older records remain in the recovery folder."));
  EXPECT_EQ(find(blocks, "record")->text, "Old");
  EXPECT_TRUE(hasText(blocks, record.entries[0].original) && hasText(blocks, record.entries[0].current));
  find(blocks, "showEntry")->action();
  // The folder opened at the start is still the first entry, so the newest one is compared.
  EXPECT_EQ(revealed.back(), fs::path(record.entries[0].current));

  // No folder and no records: nothing, so the list starts with its search field.
  test::UninstallHarness bare(false);
  // The context now points at a model that ends with this test body, so no blocks may be built
  // from it later.
  context.model = bare.model.get();
  EXPECT_TRUE(UninstallResults::recoverySection(context).empty());
}

TEST_F(UninstallScreens, TheProgressRowAndTheFooterFollowThePhase) {
  UninstallModel& m = *h.model;
  // Both lambdas build their blocks on each call, so every check below sees the phase of that
  // moment. The progress row is empty while nothing runs and must be tested before it is
  // dereferenced.
  const auto progress = [&] { return UninstallView::progressRow(m); };
  const auto footer = [&] { return UninstallView::footer(m); };

  EXPECT_FALSE(progress());
  EXPECT_TRUE(find(footer(), "refresh")->enabled);

  h.engine->scanGate.close();
  m.load();
  ASSERT_TRUE(progress());
  EXPECT_TRUE(hasText({*progress()}, "Inspecting application metadata and related locations\u2026"));
  // Cancelling differs between the three kinds of work: a scan shows the button disabled, a
  // preview lets it be pressed, and a removal has no such button.
  EXPECT_FALSE(find({*progress()}, "cancel")->enabled);
  EXPECT_FALSE(find(footer(), "refresh")->enabled);
  h.engine->scanGate.open();
  ASSERT_TRUE(h.settle());

  h.engine->previewGate.close();
  m.prepare(h.engine->foo);
  EXPECT_TRUE(find({*progress()}, "cancel")->enabled);
  EXPECT_FALSE(find(footer(), "refresh")->enabled);
  EXPECT_FALSE(find(footer(), "uninstallSelected"));
  h.engine->previewGate.open();
  ASSERT_TRUE(h.settle());

  // The plan review: "Application list" and "Uninstall Selected…" while it can be confirmed.
  EXPECT_FALSE(progress());
  EXPECT_TRUE(find(footer(), "back")->enabled);
  EXPECT_TRUE(find(footer(), "uninstallSelected")->enabled);
  // An empty selection leaves nothing to confirm, so the button is disabled until an item is
  // chosen again.
  m.setSelectedIDs({});
  EXPECT_FALSE(find(footer(), "uninstallSelected")->enabled);
  m.setSelectedIDs({h.planItem(0).id});
  // The button only asks the question; the removal begins with `removeConfirmed()` further down.
  find(footer(), "uninstallSelected")->action();
  ASSERT_TRUE(m.confirmation());

  h.engine->removalGate.close();
  m.removeConfirmed();
  EXPECT_TRUE(hasText({*progress()}, "Verifying and moving selected items\u2026"));
  EXPECT_FALSE(find({*progress()}, "cancel"));
  EXPECT_FALSE(find(footer(), "back")->enabled);
  EXPECT_FALSE(find(footer(), "uninstallSelected")->enabled);
  h.engine->removalGate.open();
  ASSERT_TRUE(h.settle());

  // The results: "Application list" only, which returns to the list.
  EXPECT_EQ(UninstallView::screenFor(m), UninstallView::Screen::results);
  EXPECT_FALSE(find(footer(), "uninstallSelected"));
  find(footer(), "back")->action();
  EXPECT_EQ(UninstallView::screenFor(m), UninstallView::Screen::list);
}

}  // namespace
}  // namespace vesk
