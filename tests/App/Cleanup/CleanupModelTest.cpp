/*
 * Drives CleanupModel over the harness's fakes and checks its phase, selection, confirmations and
 * results. The usual path is to set the answers, analyze, act, and wait for the background call
 * before checking what it left. Where the state in between matters, a test closes a gate first and
 * opens it again before it ends. The measurement controller shares in the model's state: while a
 * measurement is open the model counts as busy, and other work is refused.
 */
#include <gtest/gtest.h>

#include <limits>

#include "App/Cleanup/CleanupModel.h"
#include "Core/Storage/StorageOverviewService.h"
#include "tests/App/Cleanup/CleanupHarness.h"

namespace vesk {
namespace {

using Phase = CleanupModel::Phase;
using Status = StorageOverviewStatus;
using test::candidate;
using test::row;

class CleanupModelTest : public ::testing::Test {
 protected:
  CleanupModelTest() {
    auto& fakes = *h.fakes;
    // Tests pick these by position: 0 and 2 can be selected, for 20000 and 3000 bytes, while 1 is
    // protected and cannot.
    fakes.scan.candidates = {candidate("old-build", 20000), candidate("held", 9000, "Files are in use."),
                             candidate("old-log", 3000)};
    // Set after the harness has built its model, which works because the lambdas read the fakes
    // only when they are called. The ids and folders match the harness's locations; "documents" is
    // missing so that a test can see its measurement refused.
    fakes.storage = StorageOverview{"Home",
                                    1000,
                                    400,
                                    600,
                                    {row("downloads", "/home/u/Downloads", Status::complete),
                                     row("documents", "/home/u/Documents", Status::missing)}};
    fakes.iCloud =
        ICloudStorageSummary{"/drive", ICloudStorageStatus::complete, 1, 4096, 0, 0, {cloudCopy("/drive/a")}};
    fakes.caches =
        ApplicationCacheOverview{{{"Google Chrome", {row("chrome", "/home/u/.cache/google-chrome", Status::complete)}},
                                  {"Slack", {row("slack", "/home/u/.config/Slack/Cache", Status::complete)}}}};
  }

  // Without a snapshot the copy can be listed but not removed, which one test relies on.
  static ICloudLocalCandidate cloudCopy(std::filesystem::path url, bool snapshot = true) {
    ICloudLocalCandidate copy{std::move(url), 4096, std::nullopt};
    if (snapshot) copy.snapshot = ICloudCandidateSnapshot{};
    return copy;
  }
  // Needs a scan, and the reference lives only as long as that scan. A test that goes on after a
  // move copies the id first.
  const CleanupCandidate& scanned(std::size_t i) const { return h.model->scan()->candidates[i]; }
  // Starts a detailed measurement that stays open (the worker queues no row).
  void holdMeasurement() {
    // Needs an earlier analysis, since without an overview there is no row to measure. A failed
    // assertion here leaves only this helper, not the test that called it.
    h.model->startStorageMeasurement("downloads");
    ASSERT_TRUE(h.measurement->isMeasuring());
  }

  test::ModelHarness h;
};

TEST_F(CleanupModelTest, AnAnalysisFillsEveryResultAndSelectsNothing) {
  ASSERT_TRUE(h.analyze());
  const CleanupModel& m = *h.model;
  EXPECT_EQ(m.phase(), Phase::ready);
  ASSERT_TRUE(m.scan());
  EXPECT_EQ(m.scan()->candidates.size(), 3u);
  EXPECT_TRUE(m.storage());
  EXPECT_TRUE(m.iCloud());
  EXPECT_TRUE(m.applicationCaches());
  EXPECT_FALSE(m.storageUnavailable() || m.iCloudUnavailable() || m.applicationCachesUnavailable());
  EXPECT_TRUE(m.selectedIDs().empty());
  EXPECT_FALSE(m.error());
}

// Each side analysis that fails is flagged and the rest stands; one that is switched off is
// neither there nor flagged; a failed cleanup scan starts none of them.
TEST_F(CleanupModelTest, FailuresOfTheAnalyses) {
  // With no answer the storage scan throws, and the model must still end ready with the cleanup
  // scan in place.
  h.fakes->storage.reset();
  ASSERT_TRUE(h.analyze());
  EXPECT_EQ(h.model->phase(), Phase::ready);
  EXPECT_FALSE(h.model->storage());
  EXPECT_TRUE(h.model->storageUnavailable());
  EXPECT_TRUE(h.model->scan());

  // The storage answer is still empty here, so the missing flag shows that the absent analysis was
  // not attempted.
  h.build({"storage", "iCloud", "caches"});
  ASSERT_TRUE(h.analyze());
  EXPECT_FALSE(h.model->storage() || h.model->iCloud() || h.model->applicationCaches());
  EXPECT_FALSE(h.model->storageUnavailable() || h.model->iCloudUnavailable() ||
               h.model->applicationCachesUnavailable());

  // Every side analysis is back and the storage answer is still empty. Had the storage scan run
  // after the failed cleanup scan, it would have raised its flag below.
  h.build({});
  h.fakes->scanFails = true;
  ASSERT_TRUE(h.analyze());
  EXPECT_EQ(h.model->phase(), Phase::idle);
  EXPECT_EQ(h.model->error(), "Analysis could not finish. No files were moved.");
  EXPECT_FALSE(h.model->storage() || h.model->iCloud() || h.model->applicationCaches() || h.model->scan());
  EXPECT_FALSE(h.model->storageUnavailable() || h.model->iCloudUnavailable() ||
               h.model->applicationCachesUnavailable());
}

TEST_F(CleanupModelTest, ANewAnalysisClearsTheLastOneTheSelectionAndTheMeasurementsOutcome) {
  ASSERT_TRUE(h.analyze());
  h.model->setSelectedIDs({scanned(0).id});
  h.model->requestConfirmation();
  ASSERT_TRUE(h.model->confirmation());
  // Comes after the check of the confirmation, because starting a measurement drops it. Cancelling
  // then leaves an outcome for the new analysis to clear.
  holdMeasurement();
  h.measurement->cancel();
  ASSERT_TRUE(h.measurement->outcome());
  // Holds the new scan at the gate, so the checks below see the cleared state before fresh results
  // can fill it.
  h.fakes->scanGate.close();
  h.model->analyze();
  EXPECT_EQ(h.model->phase(), Phase::scanning);
  EXPECT_TRUE(h.model->selectedIDs().empty());
  EXPECT_FALSE(h.model->confirmation() || h.model->scan() || h.model->storage() || h.model->result());
  EXPECT_FALSE(h.measurement->outcome());
  EXPECT_FALSE(h.measurement->outcomeIsError());
  EXPECT_TRUE(h.model->isBusy());
  // Lets the held scan finish inside the test instead of leaving it at the gate during teardown.
  h.fakes->scanGate.open();
  ASSERT_TRUE(test::waitUntil([&] { return h.model->phase() == Phase::ready; }));
}

TEST_F(CleanupModelTest, CancellingEndsTheAnalysisIdleWithoutAMessageAndDropsItsResults) {
  const long holders = h.fakes.use_count();  // the harness and the model's own dependencies
  h.fakes->scanGate.close();
  h.model->analyze();
  // Makes sure the worker is inside the scan. Cancelling earlier could end the analysis before the
  // call was made and would test nothing about a late return.
  ASSERT_TRUE(test::waitUntil([&] { return h.fakes->scanGate.waiting() == 1; }));
  h.model->cancel();
  // The model is idle at once, without waiting for the worker to return.
  EXPECT_EQ(h.model->phase(), Phase::idle);
  EXPECT_FALSE(h.model->error());
  // The worker may see either the stop or the open gate first. It then throws or returns a full
  // scan, and in both cases the model must stay idle and empty.
  h.fakes->scanGate.open();
  // The worker's copy of the analyses goes with it: then it has returned, and what it posted
  // has been handled.
  ASSERT_TRUE(test::waitForTasksHolding(h.fakes, holders));
  EXPECT_EQ(h.model->phase(), Phase::idle);
  EXPECT_FALSE(h.model->scan());
  // With nothing running, cancelling changes nothing.
  ASSERT_TRUE(h.analyze());
  h.model->cancel();
  EXPECT_EQ(h.model->phase(), Phase::ready);
  EXPECT_TRUE(h.model->scan());
}

TEST_F(CleanupModelTest, ADetailedMeasurementKeepsTheModelBusyAndCancelStopsIt) {
  ASSERT_TRUE(h.analyze());
  holdMeasurement();
  EXPECT_TRUE(h.model->isBusy());
  // Refused while the measurement is open: a started analysis would have changed the phase and
  // cleared the scan.
  h.model->analyze();
  EXPECT_EQ(h.model->phase(), Phase::ready);
  EXPECT_TRUE(h.model->scan());
  // Here it stops the measurement only; the finished analysis and its phase stay.
  h.model->cancel();
  EXPECT_FALSE(h.measurement->isMeasuring());
  EXPECT_EQ(h.model->phase(), Phase::ready);
  EXPECT_EQ(h.measurement->outcome(), "Detailed measurement stopped. The previous estimate is kept.");
}

TEST_F(CleanupModelTest, ConfirmationFollowsTheSelection) {
  ASSERT_TRUE(h.analyze());
  CleanupModel& m = *h.model;
  // Protected items and ids of no candidate are not selected.
  m.setSelectedIDs({scanned(1).id, Uuid::random()});
  EXPECT_TRUE(m.selectedCandidates().empty());
  EXPECT_EQ(m.selectedBytes(), 0u);
  // With nothing selected there is nothing to ask, so no confirmation appears.
  m.requestConfirmation();
  EXPECT_FALSE(m.confirmation());

  m.setSelectedIDs({scanned(0).id, scanned(2).id});
  m.requestConfirmation();
  ASSERT_TRUE(m.confirmation());
  // The sum of the two free candidates, 20000 + 3000; the protected 9000 is not part of it.
  EXPECT_EQ(m.confirmation()->bytes, 23000u);
  EXPECT_EQ(m.confirmation()->ids.size(), 2u);
  // A new selection, even the same one, drops the confirmation; the move then does nothing.
  m.setSelectedIDs(m.selectedIDs());
  EXPECT_FALSE(m.confirmation());
  m.cleanConfirmed();
  EXPECT_EQ(m.phase(), Phase::ready);
  EXPECT_TRUE(h.fakes->cleaned.empty());
}

TEST_F(CleanupModelTest, AMoveEndsFinishedWithTheResultAndNoScan) {
  ASSERT_TRUE(h.analyze());
  // Copied because the scan it comes from is gone once the move ends.
  const Uuid first = scanned(0).id;
  // Keeps the move running, so that the cleaning phase and the second press can be observed.
  h.fakes->moveGate.close();
  h.model->setSelectedIDs({first});
  h.model->requestConfirmation();
  h.model->cleanConfirmed();
  EXPECT_EQ(h.model->phase(), Phase::cleaning);
  EXPECT_FALSE(h.model->confirmation());
  EXPECT_TRUE(h.model->isMoving());
  // A second press while it runs starts nothing more.
  h.model->cleanConfirmed();
  h.fakes->moveGate.open();
  ASSERT_TRUE(test::waitUntil([&] { return h.model->phase() == Phase::finished; }));
  // Exactly one call with exactly one id: the second press added nothing.
  EXPECT_EQ(h.fakes->cleaned, (std::vector<std::set<Uuid>>{{first}}));
  ASSERT_TRUE(h.model->result());
  EXPECT_EQ(h.model->result()->movedBytes(), 20000u);
  EXPECT_FALSE(h.model->scan());
  EXPECT_TRUE(h.model->selectedIDs().empty());
  EXPECT_FALSE(h.model->isMoving());
  // The other results stay until the next analysis.
  EXPECT_TRUE(h.model->storage());
  // The scan is gone, so the old id names no candidate and the request has nothing to confirm.
  h.model->setSelectedIDs({first});
  h.model->requestConfirmation();
  EXPECT_FALSE(h.model->confirmation());
}

// The selected size saturates as the engine's moved bytes do, instead of wrapping to a small
// number that would understate the move in its question.
TEST_F(CleanupModelTest, SelectedBytesSaturate) {
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  // Plain addition would wrap: the maximum minus 5, plus 10, comes out as 4.
  h.fakes->scan.candidates = {candidate("a", most - 5), candidate("b", 10)};
  ASSERT_TRUE(h.analyze());
  h.model->setSelectedIDs({scanned(0).id, scanned(1).id});
  EXPECT_EQ(h.model->selectedBytes(), most);
  h.model->requestConfirmation();
  ASSERT_TRUE(h.model->confirmation());
  EXPECT_EQ(h.model->confirmation()->bytes, most);
}

TEST_F(CleanupModelTest, DiskUsageMeasurementsReplaceTheirRowAndRecordTheDate) {
  // Spelled differently from the harness's location on purpose: storage rows are matched after the
  // path is normalized.
  h.fakes->storage->rows[0].url = "/home/u/./Downloads";
  ASSERT_TRUE(h.analyze());
  // Queued before the start, because the worker takes its row when the session begins; with none
  // queued the session would stay open.
  h.worker->rows = {row("downloads", "/home/u/Downloads", Status::complete, 777777)};
  h.model->setSelectedIDs({scanned(0).id});
  h.model->requestConfirmation();
  h.model->startStorageMeasurement("downloads");
  // Starting a measurement withdraws the pending question about the move.
  EXPECT_FALSE(h.model->confirmation());
  ASSERT_TRUE(test::waitUntil([&] { return !h.measurement->isMeasuring(); }));
  // The row's URL and its location's differ only by a "." component.
  ASSERT_EQ(h.worker->begun.size(), 1u);
  // The measured row takes the place of the one that held 4096 bytes.
  EXPECT_EQ(h.model->storage()->rows[0].allocatedBytes, 777777u);
  EXPECT_EQ(h.model->storageMeasurementDates().count("downloads"), 1u);
  // A row the overview does not hold changes no row but still records its date.
  h.worker->rows = {row("elsewhere", "/somewhere", Status::complete, 5)};
  h.model->startStorageMeasurement("downloads");
  ASSERT_TRUE(test::waitUntil([&] { return !h.measurement->isMeasuring(); }));
  EXPECT_EQ(h.model->storage()->rows[0].allocatedBytes, 777777u);
  // The date is kept under the id of the row that came back, not under "downloads", which was
  // asked for.
  EXPECT_EQ(h.model->storageMeasurementDates().count("elsewhere"), 1u);
}

TEST_F(CleanupModelTest, MeasurementsThatCannotStartStartNothing) {
  h.model->startStorageMeasurement("downloads");  // no overview yet
  ASSERT_TRUE(h.analyze());
  h.model->startStorageMeasurement("documents");  // missing
  h.model->startStorageMeasurement("pictures");   // no such row
  h.model->startApplicationCacheMeasurement("nothing");
  // One check covers all the refused starts above, since any of them would have left a session
  // open.
  EXPECT_FALSE(h.measurement->isMeasuring());
  holdMeasurement();
  h.model->startApplicationCacheMeasurement("chrome");
  // The 12 entries come from the worker's first update, so once they show, its begin() has run and
  // the count below is final for that session.
  ASSERT_TRUE(test::waitUntil([&] { return h.measurement->scannedEntries() == 12; }));
  // The cache measurement asked for in the meantime neither replaced the open one nor queued
  // behind it.
  EXPECT_EQ(h.worker->begun.size(), 1u);
  EXPECT_EQ(h.worker->begun[0].id, "downloads");
}

TEST_F(CleanupModelTest, ApplicationCacheRowsMatchTheirTargetExactly) {
  // Only the "." component sets the Chrome row apart from its target. Storage rows tolerate that,
  // cache rows do not, so its measurement is refused below.
  h.fakes->caches =
      ApplicationCacheOverview{{{"Google Chrome", {row("chrome", "/home/u/./.cache/google-chrome", Status::complete)}},
                                {"Slack", {row("slack", "/home/u/.config/Slack/Cache", Status::complete)}}}};
  ASSERT_TRUE(h.analyze());
  h.model->startApplicationCacheMeasurement("chrome");
  EXPECT_FALSE(h.measurement->isMeasuring());
  // A measured folder that is now missing takes its row and its emptied group with it.
  h.worker->rows = {row("slack", "/home/u/.config/Slack/Cache", Status::missing)};
  h.model->startApplicationCacheMeasurement("slack");
  ASSERT_TRUE(test::waitUntil([&] { return !h.measurement->isMeasuring(); }));
  // Slack's group held that one row, so of the two groups only Chrome's is left.
  ASSERT_EQ(h.model->applicationCaches()->groups.size(), 1u);
  EXPECT_EQ(h.model->applicationCaches()->groups[0].id, "Google Chrome");
  // The date is recorded although the row itself has been removed.
  EXPECT_EQ(h.model->storageMeasurementDates().count("slack"), 1u);
}

TEST_F(CleanupModelTest, WhenADownloadMayBeRemoved) {
  // Both are listed by the drive, so the missing snapshot alone rules out the second.
  h.fakes->iCloud->candidates = {cloudCopy("/drive/a"), cloudCopy("/drive/b", false)};
  const ICloudLocalCandidate listed = cloudCopy("/drive/a");
  EXPECT_FALSE(h.model->canRequestICloudEviction(listed));  // idle
  ASSERT_TRUE(h.analyze());
  EXPECT_TRUE(h.model->canRequestICloudEviction(listed));
  EXPECT_FALSE(h.model->canRequestICloudEviction(cloudCopy("/drive/b", false)));  // no snapshot
  EXPECT_FALSE(h.model->canRequestICloudEviction(cloudCopy("/drive/c")));         // not listed
  // The copy is still listed and unchanged; the open measurement alone makes the answer no.
  holdMeasurement();
  EXPECT_FALSE(h.model->canRequestICloudEviction(listed));
  h.model->cancel();
  // After a move it may still be removed.
  ASSERT_TRUE(h.move({scanned(0).id}));
  EXPECT_TRUE(h.model->canRequestICloudEviction(listed));
  // Without the evict dependency the same listed copy is refused, although the drive was scanned
  // as before.
  h.build({"evict"});
  ASSERT_TRUE(h.analyze());
  EXPECT_FALSE(h.model->canRequestICloudEviction(listed));
}

TEST_F(CleanupModelTest, ARemovalRunsOnceAndARequestedFileCannotBeAskedAgain) {
  ASSERT_TRUE(h.analyze());
  h.model->setSelectedIDs({scanned(0).id});
  h.model->requestConfirmation();
  // Same path with another size, to show that the caller's copy serves only to find the model's
  // entry.
  ICloudLocalCandidate other = cloudCopy("/drive/a");
  other.allocatedBytes = 1;
  h.model->requestICloudEviction(other);
  // Asking for a removal drops the question about the move, so the two are not pending together.
  EXPECT_FALSE(h.model->confirmation());
  ASSERT_TRUE(h.model->iCloudConfirmation());
  EXPECT_EQ(h.model->iCloudConfirmation()->allocatedBytes, 4096u);  // the model's own entry
  // Holds the first removal open, so the second call meets one in progress and must start nothing.
  h.fakes->moveGate.close();
  h.model->evictConfirmedICloudCopy();
  h.model->evictConfirmedICloudCopy();
  EXPECT_TRUE(h.model->iCloudActionInProgress());
  EXPECT_TRUE(h.model->isMoving());
  h.fakes->moveGate.open();
  ASSERT_TRUE(test::waitUntil([&] { return !h.model->iCloudActionInProgress(); }));
  EXPECT_EQ(h.fakes->evicted.size(), 1u);
  EXPECT_EQ(h.model->iCloudOutcome()->reason, "accepted");
  // The request was accepted, so the file stays closed to another one until a new analysis.
  EXPECT_FALSE(h.model->canRequestICloudEviction(other));

  // A skipped removal leaves the file open to another request.
  h.fakes->eviction = {ICloudEvictionOutcome::Status::skipped, "changed"};
  // A new analysis clears the outcome and makes the accepted file available again, which the next
  // request depends on.
  ASSERT_TRUE(h.analyze());
  EXPECT_FALSE(h.model->iCloudOutcome());
  h.model->requestICloudEviction(other);
  h.model->evictConfirmedICloudCopy();
  ASSERT_TRUE(test::waitUntil([&] { return h.model->iCloudOutcome().has_value(); }));
  EXPECT_TRUE(h.model->canRequestICloudEviction(other));
}

}  // namespace
}  // namespace vesk
