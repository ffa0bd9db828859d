// The uninstaller window's state machine: scans, previews, the selection and the consent, the
// two-step confirmation and the removal.
#include <gtest/gtest.h>

#include "tests/App/Uninstall/UninstallModelHarness.h"

namespace vesk {
namespace {

using Phase = UninstallModel::Phase;
using Kind = UninstallItemKind;
// The general message: a failed scan, a cancelled scan and a preview error of unknown kind all end
// in it.
const std::string kUnverifiable = "Process or file ownership could not be verified.";

class UninstallModelTest : public ::testing::Test {
 protected:
  // The two references below bind to what the harness owns, so it must stay declared first.
  test::UninstallHarness h;
  UninstallModel& m = *h.model;
  test::FakeEngine& engine = *h.engine;
};

TEST_F(UninstallModelTest, ALoadListsTheApplicationsAndThenTheRecoveryRecords) {
  EXPECT_EQ(m.phase(), Phase::idle);
  ASSERT_TRUE(h.load());
  EXPECT_EQ(m.phase(), Phase::ready);
  ASSERT_TRUE(m.inventory());
  EXPECT_EQ(m.inventory()->applications.size(), 2u);
  EXPECT_EQ(m.recoveries(), engine.records);
  EXPECT_FALSE(m.error());

  // Records that cannot be read leave an empty list and no message.
  engine.recordsFail = true;
  // The second load starts with one record in the list, which shows that a failed read clears the
  // old records and does not keep them.
  ASSERT_TRUE(h.load());
  EXPECT_TRUE(m.recoveries().empty());
  EXPECT_FALSE(m.error());
  EXPECT_EQ(m.phase(), Phase::ready);
}

// The engine still offers a record here; the list stays empty because the dependencies carry no
// recovery root.
TEST(UninstallModelRecords, WithoutARecoveryFolderTheRecordsAreNeverLoaded) {
  test::UninstallHarness h(false);
  ASSERT_TRUE(h.load());
  EXPECT_EQ(h.model->phase(), Phase::ready);
  EXPECT_TRUE(h.model->recoveries().empty());
  EXPECT_FALSE(h.model->recoveryRoot());
}

// The previous list stays visible while a refresh runs and after it fails.
TEST_F(UninstallModelTest, ARefreshKeepsThePreviousListUntilANewOneIsThere) {
  ASSERT_TRUE(h.load());
  // A copy, so the comparisons below do not follow the model when it changes.
  const auto first = m.inventory();
  engine.scanGate.close();
  engine.inventory->applications.pop_back();
  m.load();
  EXPECT_EQ(m.phase(), Phase::loading);
  // The first load already passed this gate once, so the test waits for the second arrival before
  // it looks at the list.
  ASSERT_TRUE(test::waitUntil([&] { return engine.scanGate.waiting() > 1; }));
  EXPECT_EQ(m.inventory()->applications, first->applications);

  // Set while the scan is held: the fake reads its answer after the gate, so the refresh now
  // throws.
  engine.inventory.reset();
  engine.scanGate.open();
  ASSERT_TRUE(h.settle());
  // Idle and not ready, although the old list is still there: the phase tells that the last scan
  // did not succeed.
  EXPECT_EQ(m.phase(), Phase::idle);
  EXPECT_EQ(m.error(), kUnverifiable);
  EXPECT_EQ(m.inventory()->applications, first->applications);
}

// Closing the window during a scan cancels it: idle with the message, so the next showing
// scans again.
TEST_F(UninstallModelTest, ACancelledScanEndsIdleWithTheMessage) {
  engine.scanGate.close();
  m.load();
  ASSERT_TRUE(test::waitUntil([&] { return engine.scanGate.waiting() > 0; }));
  m.cancel();
  // Cancelling takes effect within the call; no events have to run before the phase and the
  // message change.
  EXPECT_EQ(m.phase(), Phase::idle);
  EXPECT_EQ(m.error(), kUnverifiable);
  EXPECT_FALSE(m.inventory());
  engine.scanGate.open();
  ASSERT_TRUE(h.load());
  EXPECT_TRUE(m.inventory());
  EXPECT_FALSE(m.error());
}

TEST_F(UninstallModelTest, WorkNeverOverlaps) {
  // A preview while a scan runs does nothing.
  ASSERT_TRUE(h.load());
  engine.scanGate.close();
  m.load();
  m.prepare(engine.foo);
  EXPECT_EQ(m.phase(), Phase::loading);
  engine.scanGate.open();
  ASSERT_TRUE(h.settle());
  // The refused preview was not queued either: after the scan has ended there is still no plan.
  EXPECT_FALSE(m.plan());

  // A scan while a preview runs does nothing.
  engine.previewGate.close();
  m.prepare(engine.foo);
  EXPECT_EQ(m.phase(), Phase::preparing);
  const int scans = engine.scans;
  m.load();
  EXPECT_EQ(m.phase(), Phase::preparing);
  engine.previewGate.open();
  ASSERT_TRUE(h.settle());
  // An unchanged count proves that the refused load did not run later, once the preview was done.
  EXPECT_EQ(engine.scans, scans);
  EXPECT_TRUE(m.plan());

  // An application that is not in the list is not previewed.
  m.back();
  m.prepare(test::application("Baz", "com.example.baz"));
  EXPECT_EQ(m.phase(), Phase::ready);
  UninstallApplication moved = engine.foo;
  // Same name and identifier but another location: a match on the identifier alone would let this
  // one through.
  moved.url = "/home/u/Applications/Elsewhere/Foo.app";
  m.prepare(moved);
  EXPECT_EQ(m.phase(), Phase::ready);
}

TEST_F(UninstallModelTest, APreviewTicksOnlyTheApplication) {
  ASSERT_TRUE(h.inspectFoo());
  // The five other items, even the harmless cache, start unticked.
  EXPECT_EQ(m.selectedIDs(), std::set<Uuid>{h.planItem(0).id});
  EXPECT_TRUE(m.canConfirm());
  EXPECT_FALSE(m.requiresDataAcknowledgement());
  EXPECT_FALSE(m.error());
}

TEST_F(UninstallModelTest, FailedAndCancelledPreviewsReturnToTheList) {
  // The type held in the answer decides what the fake throws: an UninstallFailure becomes an
  // UninstallError, a string a plain runtime error.
  const struct {
    const char* name;
    std::variant<UninstallPlan, UninstallFailure, std::string> answer;
    std::optional<std::string> error;
  } cases[] = {
      {"unsafe", UninstallFailure::unsafe, "This location cannot be safely removed by Vesk."},
      {"busy", UninstallFailure::busy, "Close the application and its helpers before uninstalling."},
      {"any other error", std::string("EIO"), kUnverifiable},
  };
  // One load serves all cases, since a failed preview goes back to the list and leaves it usable.
  ASSERT_TRUE(h.load());
  for (const auto& c : cases) {
    engine.preview = c.answer;
    m.prepare(engine.foo);
    ASSERT_TRUE(h.settle()) << c.name;
    EXPECT_EQ(m.phase(), Phase::ready) << c.name;
    EXPECT_FALSE(m.plan()) << c.name;
    EXPECT_EQ(m.error(), c.error) << c.name;
  }

  // Cancelled: no plan and no message; a new preview clears the last message.
  engine.preview = test::fooPlan(engine.foo);
  engine.previewGate.close();
  m.prepare(engine.foo);
  // The last case left the general message, and starting a preview clears it at once, before any
  // answer. A cancelled preview then adds none, unlike a cancelled scan.
  EXPECT_FALSE(m.error());
  ASSERT_TRUE(test::waitUntil([&] { return engine.previewGate.waiting() > 0; }));
  m.cancel();
  EXPECT_EQ(m.phase(), Phase::ready);
  EXPECT_FALSE(m.plan());
  EXPECT_FALSE(m.error());
}

TEST_F(UninstallModelTest, OnlyMeasuredUnprotectedItemsCountAsSelected) {
  ASSERT_TRUE(h.inspectFoo());
  std::set<Uuid> all;
  for (const UninstallItem& each : m.plan()->items) all.insert(each.id);
  // All six ids are accepted as they are; the filter sits in selected(), which leaves four.
  m.setSelectedIDs(all);
  std::vector<std::filesystem::path> selected;
  for (const UninstallItem& each : m.selected()) selected.push_back(each.url);
  // The protected folder and the unmeasured logs are ticked in name only.
  EXPECT_EQ(selected, (std::vector<std::filesystem::path>{h.planItem(0).url, h.planItem(1).url, h.planItem(2).url,
                                                          h.planItem(3).url}));
}

TEST_F(UninstallModelTest, WhatTheRemovalNeedsBeforeItCanBeConfirmed) {
  ASSERT_TRUE(h.inspectFoo());
  const Uuid app = h.planItem(0).id, cache = h.planItem(1).id, data = h.planItem(2).id, prefs = h.planItem(3).id;
  const struct {
    const char* name;
    std::set<Uuid> selected;
    bool acknowledged;
    bool canConfirm;
  } cases[] = {
      {"the application", {app}, false, true},
      {"the application and its cache", {app, cache}, false, true},
      {"data without the consent", {app, data}, false, false},
      {"data with the consent", {app, data}, true, true},
      {"settings without the consent", {app, prefs}, false, false},
      {"settings with the consent", {app, prefs}, true, true},
      {"no application", {cache}, false, false},
      {"nothing", {}, true, false},
  };
  // Both the selection and the consent are written for each case, so nothing carries over from the
  // one before.
  for (const auto& c : cases) {
    m.setSelectedIDs(c.selected);
    m.setAcknowledgedLocalData(c.acknowledged);
    EXPECT_EQ(m.canConfirm(), c.canConfirm) << c.name;
  }
  // Unticking the data again needs no consent.
  m.setSelectedIDs({app, data});
  m.setAcknowledgedLocalData(false);
  EXPECT_TRUE(m.requiresDataAcknowledgement());
  EXPECT_FALSE(m.canConfirm());
  // The consent is still missing here. Dropping the data leaves only the application, for which
  // none is needed.
  m.setSelected(data, false);
  EXPECT_FALSE(m.requiresDataAcknowledgement());
  EXPECT_TRUE(m.canConfirm());
}

TEST_F(UninstallModelTest, PlansWhoseApplicationCannotBeRemoved) {
  // Three separate obstacles: a reason that blocks the whole plan, an application without a
  // measured size, and an application item that is itself protected.
  auto blocked = test::fooPlan(engine.foo);
  blocked.blockingReason = "Use the manufacturer's uninstaller for this application's system components.";
  auto unmeasured = test::fooPlan(engine.foo);
  unmeasured.items[0].snapshot.reset();
  auto protectedApp = test::fooPlan(engine.foo);
  protectedApp.items[0].reason = "Other application copies could use this location.";
  ASSERT_TRUE(h.load());
  for (const UninstallPlan& plan : {blocked, unmeasured, protectedApp}) {
    engine.preview = plan;
    m.prepare(engine.foo);
    ASSERT_TRUE(h.settle());
    // Ticked by hand with the id of the plan just shown, so that the refusal comes from the plan
    // and not from an empty selection.
    m.setSelectedIDs({h.planItem(0).id});
    EXPECT_FALSE(m.canConfirm());
    m.requestConfirmation();
    EXPECT_FALSE(m.confirmation());
  }
}

TEST_F(UninstallModelTest, AConfirmationNeverOutlivesAChange) {
  ASSERT_TRUE(h.inspectFoo());
  const Uuid cache = h.planItem(1).id;
  // Writing the same value again counts as a change too: whoever confirms must have seen the state
  // as it was last written.
  const std::function<void()> changes[] = {
      [&] { m.setSelected(cache, true); },
      [&] { m.setSelectedIDs(m.selectedIDs()); },  // the same selection written again
      [&] { m.setAcknowledgedLocalData(true); },
      [&] { m.setAcknowledgedLocalData(m.acknowledgedLocalData()); },
      [&] { m.dismissConfirmation(); },
      [&] { m.cancel(); },
      [&] { m.back(); },
  };
  for (const auto& change : changes) {
    // Going back drops the plan, and a confirmation can be requested only with one, so the preview
    // is made anew when it is missing.
    if (!m.plan()) {
      ASSERT_TRUE(h.inspectFoo());
    }
    m.requestConfirmation();
    ASSERT_TRUE(m.confirmation());
    const auto issued = m.confirmation();
    change();
    EXPECT_FALSE(m.confirmation());
    // The dialog may still hold the old confirmation. Handing it in after the change must leave
    // the phase at ready and start nothing.
    m.removeConfirmed(issued);
    EXPECT_EQ(m.phase(), Phase::ready);
  }
  EXPECT_TRUE(engine.removals.empty());
}

TEST_F(UninstallModelTest, OnlyTheLatestConfirmationStartsTheRemoval) {
  ASSERT_TRUE(h.inspectFoo());
  m.requestConfirmation();
  const auto first = m.confirmation();
  // Nothing changed in between, yet the second request gets a new id, which makes the first one
  // stale.
  m.requestConfirmation();
  const auto second = m.confirmation();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->id, second->id);
  m.removeConfirmed(first);
  EXPECT_EQ(m.phase(), Phase::ready);

  // The dialog closing clears what it presents; its button still hands the confirmation in.
  m.confirmationClosed();
  // Closing differs from dismissing: dismissConfirmation() revokes the confirmation, while after
  // confirmationClosed() the latest one is hidden but still accepted. The closing may be reported
  // before the button's action, so revoking here would lose the user's click.
  EXPECT_FALSE(m.confirmation());
  m.removeConfirmed(std::nullopt);
  EXPECT_EQ(m.phase(), Phase::ready);
  m.removeConfirmed(second);
  EXPECT_EQ(m.phase(), Phase::removing);
  ASSERT_TRUE(h.settle());
  ASSERT_EQ(engine.removals.size(), 1u);
  // The removal gets the ids stored in the confirmation.
  EXPECT_EQ(engine.removals[0].first, second->selectedIDs);
}

TEST_F(UninstallModelTest, ARemovalRunsToItsResultWhateverHappensMeanwhile) {
  ASSERT_TRUE(h.inspectFoo());
  const Uuid app = h.planItem(0).id, data = h.planItem(2).id;
  m.setSelectedIDs({app, data});
  m.setAcknowledgedLocalData(true);
  m.requestConfirmation();
  // Closed before the start, so the removal is held in progress while the calls below try to
  // disturb it.
  engine.removalGate.close();
  // Without an argument it takes the confirmation the model presents, which is used up by the
  // start.
  m.removeConfirmed();
  EXPECT_EQ(m.phase(), Phase::removing);
  EXPECT_TRUE(m.isRemoving());
  EXPECT_FALSE(m.confirmation());

  // Nothing else starts, and cancelling or going back does not stop it.
  m.cancel();
  // In the removing phase back() must keep the plan, because the result still has to be shown with
  // it.
  m.back();
  m.load();
  m.requestConfirmation();
  EXPECT_EQ(m.phase(), Phase::removing);
  EXPECT_TRUE(m.plan());
  engine.removalGate.open();
  ASSERT_TRUE(h.settle());

  ASSERT_TRUE(m.result());
  EXPECT_EQ(m.result()->outcomes.size(), 2u);
  ASSERT_EQ(engine.removals.size(), 1u);
  // The engine saw exactly the two ticked ids, together with the consent for local data.
  EXPECT_EQ(engine.removals[0], (std::pair<std::set<Uuid>, bool>{{app, data}, true}));
  // The plan, the selection and the consent stay; the list is not scanned again.
  EXPECT_TRUE(m.plan());
  EXPECT_EQ(m.selectedIDs(), (std::set<Uuid>{app, data}));
  EXPECT_TRUE(m.acknowledgedLocalData());
  // The one scan is from inspectFoo(); neither the refused load nor the finished removal added
  // another.
  EXPECT_EQ(engine.scans, 1);

  // Back to the list, which still shows the removed application until the next scan.
  m.back();
  EXPECT_FALSE(m.result() || m.plan());
  EXPECT_TRUE(m.selectedIDs().empty());
  // The consent outlives the return to the list, while the plan, the result and the selection are
  // cleared.
  EXPECT_TRUE(m.acknowledgedLocalData());
  EXPECT_EQ(m.inventory()->applications.size(), 2u);
}

}  // namespace
}  // namespace vesk
