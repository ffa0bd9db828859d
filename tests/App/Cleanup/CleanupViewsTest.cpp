// The cleanup window's sections read as blocks: their texts, styles and states for each state
// of the model, and what their controls do.
#include <gtest/gtest.h>

#include <algorithm>

#include "App/Cleanup/ApplicationCacheOverviewView.h"
#include "App/Cleanup/CleanupFooter.h"
#include "App/Cleanup/CleanupReview.h"
#include "App/FileLists/CleanupSortState.h"
#include "App/Cleanup/CleanupView.h"
#include "App/Cleanup/CloudDriveSection.h"
#include "App/Cleanup/DiskGrowthPlaceholder.h"
#include "App/Cleanup/DiskUsageSection.h"
#include "Core/System/MetricFormat.h"
#include "tests/App/FileLists/BlockSearch.h"
#include "tests/App/Cleanup/CleanupHarness.h"

namespace vesk {
namespace {

using Block = CleanupBlock;
using Tone = CleanupBlock::Tone;
using Phase = CleanupModel::Phase;
using Status = StorageOverviewStatus;
using Reason = StorageOverviewPartialReason;
using Content = CleanupView::Content;
using test::candidate;
using test::find;
using test::findAll;
using test::hasText;
using test::row;
using test::texts;

// Expected sizes go through the same formatter as the views, so the tests check which number is
// shown and do not depend on how it is written.
std::string bytes(uint64_t count) { return MetricFormat::fileBytes(count, "en"); }

// Gives each test a model on fake services and a context to build blocks from. The context's
// callbacks write into plain fields, so a test presses a control by calling its action and then
// looks at revealed, opened, shown or redraws. Blocks are values: after a change of state a test
// has to build them again to see it.
class CleanupViews : public ::testing::Test {
 protected:
  CleanupViews() {
    context.model = h.model.get();
    context.sort = &sort;
    context.locale = "en";
    context.folds = &folds;
    context.desktop.reveal = [this](const std::filesystem::path& p) { revealed.push_back(p); };
    context.desktop.openFolder = [this](const std::filesystem::path& p) { opened.push_back(p); };
    // Goes into the same list as opened folders, under the made-up path "trash", so a count of
    // opened covers both.
    context.desktop.openTrash = [this] { opened.push_back("trash"); };
    context.showSection = [this](CleanupSection s) { shown.push_back(s); };
    context.redraw = [this] { ++redraws; };
    // Reads the field at the time of the call, so a test can flip recording between two builds of
    // the blocks.
    context.historyRecording = [this] { return recording; };
    // The starting data: one measured Downloads folder, no cloud drive and an overview without
    // caches. A test changes the fakes and then analyzes, since the model takes up new service
    // data with an analysis.
    h.fakes->storage =
        StorageOverview{"Home", 1000, 400, 600, {row("downloads", "/home/u/Downloads", Status::complete)}};
    h.fakes->iCloud = ICloudStorageSummary{"/drive", ICloudStorageStatus::missing, 0, 0, 0, 0, {}};
    h.fakes->caches = ApplicationCacheOverview{};
  }
  void rebuild(std::set<std::string> off = {}) {
    h.build(std::move(off));
    context.model = h.model.get();
  }
  // Starts a detailed measurement that stays open.
  void holdMeasurement() {
    // Needs no analysis first. The ASSERT below leaves just this helper when it fails; the calling
    // test goes on.
    h.model->startStorageMeasurement("downloads");
    ASSERT_TRUE(h.measurement->isMeasuring());
  }

  test::ModelHarness h;
  CleanupSortState sort;
  CleanupContext::Folds folds;
  // Declared after h, sort and folds because it points into them: members are destroyed in reverse
  // order, so the context goes first.
  CleanupContext context;
  std::vector<std::filesystem::path> revealed, opened;
  std::vector<CleanupSection> shown;
  int redraws = 0;
  bool recording = true;
};

// The rows fix the precedence. History shows even during a scan; otherwise scanning means
// progress, even if an older result and scan are there. After that storage, caches and cloud drive
// go by their section alone. For cleanup a result beats a scan, and with neither the introduction
// is shown.
TEST(CleanupViewChoice, ContentFirstMatchWins) {
  using S = CleanupSection;
  const struct {
    S section;
    Phase phase;
    bool result, scan;
    Content expected;
  } cases[] = {
      {S::history, Phase::scanning, false, false, Content::history},
      {S::storage, Phase::scanning, false, false, Content::progress},
      {S::cleanup, Phase::scanning, true, true, Content::progress},
      {S::storage, Phase::ready, false, true, Content::storage},
      {S::caches, Phase::ready, false, true, Content::caches},
      {S::iCloud, Phase::finished, true, false, Content::iCloud},
      {S::cleanup, Phase::finished, true, true, Content::results},
      {S::cleanup, Phase::ready, false, true, Content::preview},
      {S::cleanup, Phase::idle, false, false, Content::introduction},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanupView::contentFor(c.section, c.phase, c.result, c.scan), c.expected)
        << static_cast<int>(c.section) << " " << static_cast<int>(c.phase);
  }
}

TEST_F(CleanupViews, TheMoveQuestionCountsAndSizesTheConfirmation) {
  h.fakes->scan.candidates = {candidate("a", 1000000), candidate("b", 500000)};
  ASSERT_TRUE(h.analyze());
  // Candidates alone raise no question; it takes a requested confirmation.
  EXPECT_FALSE(CleanupView::alert(*h.model, "en"));
  // Selection works by the ids in the model's own scan. Both items are picked, so the message must
  // give 1000000 + 500000 = 1500000 bytes.
  h.model->setSelectedIDs({h.model->scan()->candidates[0].id, h.model->scan()->candidates[1].id});
  h.model->requestConfirmation();
  const auto question = CleanupView::alert(*h.model, "en");
  ASSERT_TRUE(question);
  EXPECT_FALSE(question->iCloud);
  EXPECT_EQ(question->title, "Move selected items to Trash?");
  EXPECT_EQ(question->message, "2 selected items \u00b7 " + bytes(1500000) +
                                   "\n\nOnly the selected items will be moved, after another safety check. You can "
                                   "restore them from Trash. Space is released only when you empty Trash yourself.");
  EXPECT_EQ(question->confirm, "Move to Trash");
}

TEST_F(CleanupViews, TheRemovalQuestionNamesTheFile) {
  // The candidate carries a snapshot. Cloud copies without one have their removal button switched
  // off, as a later test shows.
  h.fakes->iCloud = ICloudStorageSummary{"/drive",
                                         ICloudStorageStatus::complete,
                                         1,
                                         4096,
                                         0,
                                         0,
                                         {{"/drive/report 10.pdf", 4096, ICloudCandidateSnapshot{}}}};
  ASSERT_TRUE(h.analyze());
  h.model->requestICloudEviction(h.model->iCloud()->candidates[0]);
  const auto question = CleanupView::alert(*h.model, "en");
  ASSERT_TRUE(question);
  EXPECT_TRUE(question->iCloud);
  // Just the start of the message is compared: the path comes first, set apart by an empty line.
  // The whole message is printed if that fails.
  EXPECT_TRUE(question->message.starts_with("File: /drive/report 10.pdf\n\n")) << question->message;
  EXPECT_EQ(question->confirm, "Remove Local Download");
}

// A partial size is a lower bound and says so, but keeps the primary tone of a complete one.
// Without a usable number a word takes the place of the size, in the secondary tone.
TEST(DiskUsageTexts, SizesHeadingsAndReasons) {
  const struct {
    StorageOverviewRow row;
    DiskUsageSection::Styled size;
  } sizes[] = {
      {row("a", "/a", Status::complete, 2048), {bytes(2048), Tone::primary}},
      {row("a", "/a", Status::partial, 2048), {"At least " + bytes(2048), Tone::primary}},
      {row("a", "/a", Status::unavailable), {"Unavailable", Tone::secondary}},
      {row("a", "/a", Status::missing), {"Not found", Tone::secondary}},
  };
  for (const auto& c : sizes) EXPECT_EQ(DiskUsageSection::sizeText(c.row, "en"), c.size);

  // The milder heading belongs to a single exclusion reason. Both exclusions together already read
  // as incomplete, as do a time limit and a partial row that gives no reason.
  const DiskUsageSection::Styled excluded{"Measured with exclusions", Tone::secondary};
  const DiskUsageSection::Styled incomplete{"Incomplete measurement", Tone::orange};
  EXPECT_EQ(DiskUsageSection::partialHeading({Reason::excludedDataless}), excluded);
  EXPECT_EQ(DiskUsageSection::partialHeading({Reason::excludedLinkOrMount}), excluded);
  EXPECT_EQ(DiskUsageSection::partialHeading({Reason::excludedLinkOrMount, Reason::excludedDataless}), incomplete);
  EXPECT_EQ(DiskUsageSection::partialHeading({}), incomplete);
  EXPECT_EQ(DiskUsageSection::partialHeading({Reason::timeLimit}), incomplete);
  // In the order of their texts, not of the reasons.
  EXPECT_EQ(
      DiskUsageSection::reasonLines({Reason::timeLimit, Reason::excludedLinkOrMount, Reason::entryLimit}),
      (std::vector<std::string>{"Entry limit reached", "Links or mounted volumes excluded", "Time limit reached"}));
}

TEST_F(CleanupViews, DiskUsageBeforeAfterAndWithoutAnOverview) {
  EXPECT_TRUE(hasText(DiskUsageSection::blocks(context),
                      "Analyze to see disk usage, selected folder sizes and cleanup candidates."));
  // An empty optional stands for an overview that could not be made, which has a different text
  // from the state before any analysis.
  h.fakes->storage.reset();
  ASSERT_TRUE(h.analyze());
  EXPECT_TRUE(hasText(DiskUsageSection::blocks(context), "Disk usage could not be measured."));

  // A volume of total size 0 must not lead to a division by zero, and a folder that is missing
  // must still get its row.
  h.fakes->storage = StorageOverview{"Home",
                                     0,
                                     0,
                                     0,
                                     {row("downloads", "/home/u/Downloads", Status::complete, 10),
                                      row("documents", "/home/u/Documents", Status::missing)}};
  ASSERT_TRUE(h.analyze());
  const auto blocks = DiskUsageSection::blocks(context);
  EXPECT_EQ(find(blocks, "usage")->fraction, 0.0);  // 0 of a total counted as 1
  EXPECT_TRUE(hasText(blocks, bytes(0)));
  const Block* missing = find(blocks, "folder:documents");
  ASSERT_TRUE(missing);
  // A missing folder keeps both buttons, switched off, and says "Not found" where its size would
  // be.
  EXPECT_FALSE(find(missing->children, "measureFolder")->enabled);
  EXPECT_FALSE(find(missing->children, "showFolder")->enabled);
  EXPECT_EQ(find(missing->children, "size")->text, "Not found");
  const Block* present = find(blocks, "folder:downloads");
  find(present->children, "showFolder")->action();
  EXPECT_EQ(opened, (std::vector<std::filesystem::path>{"/home/u/Downloads"}));
  find(blocks, "reviewCleanup")->action();
  EXPECT_EQ(shown, (std::vector<CleanupSection>{CleanupSection::cleanup}));

  // While a measurement runs every "Measure folder" is off; the folder buttons stay.
  holdMeasurement();
  // Built anew, because the blocks made before the measurement keep their old enabled flags.
  const auto busy = DiskUsageSection::blocks(context);
  EXPECT_FALSE(find(find(busy, "folder:downloads")->children, "measureFolder")->enabled);
  EXPECT_TRUE(find(find(busy, "folder:downloads")->children, "showFolder")->enabled);
}

// Measured folders are ordered by size, and those without a size come last in either direction.
// Among the latter the title decides, and it does follow the direction.
TEST_F(CleanupViews, TheFolderOrderFollowsItsPickers) {
  h.fakes->storage->rows = {row("b", "/b", Status::unavailable), row("ten", "/ten", Status::complete, 10),
                            row("two", "/two", Status::complete, 2), row("a", "/a", Status::missing)};
  // Titles run against the ids, so that the result tells which of them breaks the tie. Descending
  // gives "B" (id a) before "A" (id b); ascending turns the two around. With ids as the tie-break
  // both expected lists would end the other way.
  h.fakes->storage->rows[0].title = "A";
  h.fakes->storage->rows[3].title = "B";
  ASSERT_TRUE(h.analyze());
  const auto order = [&] {
    // Kept in a variable because findAll returns pointers into it that the loop still uses.
    const auto blocks = DiskUsageSection::blocks(context);
    std::vector<std::string> ids;
    // Cuts off the 7 characters of "folder:", leaving the row's id.
    for (const Block* b : findAll(blocks, "folder:")) ids.push_back(b->name.substr(7));
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{"ten", "two", "a", "b"}));
  // Entry 0 is ascending. The temporary blocks live until the end of the statement, so the pointer
  // from find is still good for the call. The picker changes the shared sort state and asks for
  // one redraw.
  find(DiskUsageSection::blocks(context), "order")->choose(0);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(order(), (std::vector<std::string>{"two", "ten", "b", "a"}));
}

// Follows one measurement through its states: no bar before it starts, plain text while it runs, a
// label with a pause symbol while the window is unavailable, and a single closing line after the
// stop.
TEST_F(CleanupViews, TheMeasurementStatusBar) {
  EXPECT_TRUE(DiskUsageSection::measurementStatus(*h.measurement, "en").empty());
  ASSERT_TRUE(h.analyze());
  holdMeasurement();
  // Entries are counted in the background, so the test waits for exactly 12 before it reads the
  // number from the bar.
  ASSERT_TRUE(test::waitUntil([&] { return h.measurement->scannedEntries() == 12; }));
  auto bar = DiskUsageSection::measurementStatus(*h.measurement, "en");
  EXPECT_EQ(find(bar, "measuring")->kind, Block::Kind::text);
  EXPECT_EQ(find(bar, "measuring")->text, "Measuring folder: Downloads");
  EXPECT_EQ(find(bar, "processed")->text, "Processed items: 12");
  // Pausing does not end the measurement: the "measuring" block stays and changes its kind, and
  // the stop button can still be used.
  h.measurement->setWindowAvailable(false);
  bar = DiskUsageSection::measurementStatus(*h.measurement, "en");
  EXPECT_EQ(find(bar, "measuring")->kind, Block::Kind::label);
  EXPECT_EQ(find(bar, "measuring")->symbol, "pause.circle");
  EXPECT_TRUE(hasText(bar, "Measurement is paused while this window is minimized."));
  find(bar, "stopMeasurement")->action();
  bar = DiskUsageSection::measurementStatus(*h.measurement, "en");
  // Has to be an ASSERT, as the lines after it read element 0.
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0].symbol, "info.circle");
  EXPECT_EQ(bar[0].tone, Tone::secondary);
  EXPECT_EQ(bar[0].text, "Detailed measurement stopped. The previous estimate is kept.");
}

TEST_F(CleanupViews, ProtectedCandidatesCannotBeTickedOrCounted) {
  // The third argument is the reason for the protection; both candidates have one, so neither may
  // be moved.
  h.fakes->scan.candidates = {candidate("held", 9000, "Files are in use."),
                              candidate("running", 7000, "Slack is running.")};
  ASSERT_TRUE(h.analyze());
  // Selects a protected item past the user interface. The id is kept in selectedIDs, but
  // selectedCandidates leaves it out, so the estimate stays at 0 bytes and the move button stays
  // off.
  h.model->setSelectedIDs({h.model->scan()->candidates[0].id});
  const auto blocks = CleanupReview::preview(*h.model->scan(), context);
  EXPECT_EQ(find(blocks, "estimatedSize")->text, bytes(0));
  for (const Block* toggle : findAll(blocks, "select")) {
    EXPECT_FALSE(toggle->checked);
    EXPECT_FALSE(toggle->enabled);
    // Calls the handler although the toggle is disabled. It must refuse by itself: had it taken
    // the second item, selectedIDs would hold two ids below instead of one.
    toggle->toggled(true);
  }
  EXPECT_EQ(h.model->selectedIDs().size(), 1u);
  EXPECT_TRUE(h.model->selectedCandidates().empty());
  EXPECT_EQ(find(blocks, "protection")->tone, Tone::orange);
  EXPECT_FALSE(find(CleanupFooter::blocks(context, CleanupSection::cleanup), "moveSelected")->enabled);
}

TEST_F(CleanupViews, TickingARowSelectsItAndDropsThePendingQuestion) {
  h.fakes->scan.candidates = {candidate("a", 10), candidate("b", 20)};
  ASSERT_TRUE(h.analyze());
  const auto blocks = CleanupReview::preview(*h.model->scan(), context);
  // The toggles point into blocks, which therefore has to stay in place until the second tick.
  const auto toggles = findAll(blocks, "select");
  ASSERT_EQ(toggles.size(), 2u);
  toggles[0]->toggled(true);
  h.model->requestConfirmation();
  ASSERT_TRUE(h.model->confirmation());
  // Both toggles were built before the first tick, yet the second adds to the selection as it is
  // now and does not restore the older one: 10 + 20 = 30 bytes. It also withdraws the
  // confirmation, which was asked for a smaller selection.
  toggles[1]->toggled(true);
  EXPECT_FALSE(h.model->confirmation());
  EXPECT_EQ(h.model->selectedBytes(), 30u);
  find(blocks, "reveal")->action();
  EXPECT_EQ(revealed.size(), 1u);
}

TEST_F(CleanupViews, EmptyPreviewsSayWhyAndIncompleteOnesSayWhere) {
  ASSERT_TRUE(h.analyze());
  // A complete scan without finds says that there is nothing to clean, and leaves the sort
  // controls out.
  auto blocks = CleanupReview::preview(*h.model->scan(), context);
  EXPECT_TRUE(hasText(blocks, "No eligible data found in the supported locations."));
  EXPECT_FALSE(find(blocks, "sortControls"));

  // With a location that could not be inspected, the text may speak for the inspected part alone.
  // The older, wider claim has to disappear.
  h.fakes->scan.incompleteLocations = {"/home/u/.cache/locked"};
  h.fakes->scan.recoveryLocations = {"/tmp/.vesk-cleanup-1"};
  h.fakes->scan.notices = {"Some files could not be read. Their folders were left out."};
  ASSERT_TRUE(h.analyze());
  blocks = CleanupReview::preview(*h.model->scan(), context);
  EXPECT_TRUE(hasText(blocks, "No eligible items found in the inspected part."));
  EXPECT_FALSE(hasText(blocks, "No eligible data found in the supported locations."));
  EXPECT_TRUE(hasText(blocks, "Files from an interrupted cleanup"));
  const Block* incomplete = find(blocks, "incompleteLocations");
  ASSERT_TRUE(incomplete);
  EXPECT_FALSE(incomplete->expanded);
  // The "1" is the number of incomplete locations, readable while the list is still folded.
  EXPECT_TRUE(hasText(incomplete->children, "1"));
  // The handler changes the fold state kept in the context and not this block, so a newly built
  // preview has to show the list unfolded.
  incomplete->toggled(true);
  EXPECT_TRUE(find(CleanupReview::preview(*h.model->scan(), context), "incompleteLocations")->expanded);
  EXPECT_EQ(find(blocks, "notice")->symbol, "info.circle");
  // The interrupted cleanup's place stays reachable even while the model is busy.
  holdMeasurement();
  const auto busy = CleanupReview::preview(*h.model->scan(), context);
  const Block* recovery = find(busy, "recovery");
  ASSERT_TRUE(recovery);
  EXPECT_TRUE(recovery->children[0].enabled);
}

TEST_F(CleanupViews, ResultsCountEveryOutcomeAndSignTheFreeSpaceChange) {
  // The arguments are free space before and after. No change counts as a gain and gets a plus; a
  // loss gets the true minus sign U+2212, not a hyphen, followed by the size without a sign: 500 -
  // 2548 gives a minus and 2048.
  EXPECT_EQ(CleanupReview::freeSpaceChange(500, 500, "en"), "+" + bytes(0));
  EXPECT_EQ(CleanupReview::freeSpaceChange(500, 2548, "en"), "+" + bytes(2048));
  EXPECT_EQ(CleanupReview::freeSpaceChange(2548, 500, "en"), "\u2212" + bytes(2048));

  CleanupResult result;
  const CleanupCandidate moved = candidate("moved", 100);
  CleanupCandidate kept = candidate("kept", 50);
  // One outcome of each status, so each counter must read 1. The failed one alone has a recovery
  // place, the fourth value.
  result.outcomes = {
      {moved, CleanupOutcome::Status::moved, "Moved to Trash", {}, {}},
      {kept, CleanupOutcome::Status::failed, "Could not move", std::filesystem::path("/tmp/.vesk-cleanup-x/kept"), {}},
      {candidate("busy", 10), CleanupOutcome::Status::skipped, "In use", {}, {}}};
  // The first volume gained 3048 - 1000 = 2048 bytes. The second has no value from before the
  // cleanup, so no difference can be formed and a sentence says so.
  result.volumeChanges = {{CleanupVolume{1, "/home", "/home"}, 1000, 3048},
                          {CleanupVolume{2, "/mnt", "/mnt"}, std::nullopt, 10}};
  const auto blocks = CleanupReview::results(result, context);
  for (const char* counter : {"count:Moved", "count:Skipped", "count:Failed"})
    EXPECT_EQ(find(blocks, counter)->children[0].text, "1") << counter;
  EXPECT_TRUE(hasText(blocks, bytes(100)));
  EXPECT_EQ(find(blocks, "freeSpaceChange")->value, "+" + bytes(2048));
  EXPECT_TRUE(hasText(blocks, "Free disk space could not be measured."));
  // Only an outcome kept in a recovery place shows that place and a button to it.
  const auto outcomes = findAll(blocks, "outcome:");
  ASSERT_EQ(outcomes.size(), 3u);
  // Outcome blocks are named by the item's original path, not by the place where it is kept now.
  const Block* withRecovery = find(blocks, "outcome:" + kept.url.string());
  EXPECT_TRUE(hasText(withRecovery->children, "/tmp/.vesk-cleanup-x/kept"));
  find(withRecovery->children, "showRecovery")->action();
  EXPECT_EQ(revealed, (std::vector<std::filesystem::path>{"/tmp/.vesk-cleanup-x/kept"}));
  const Block* plain = find(blocks, "outcome:" + moved.url.string());
  EXPECT_TRUE(hasText(plain->children, moved.url.string()));
  EXPECT_FALSE(find(plain->children, "showRecovery"));
}

// Each volume after a cleanup is named once: its mount point shows as a second line only when
// the volume has a name of its own.
TEST_F(CleanupViews, EachVolumeOfTheResultsIsNamedOnce) {
  CleanupResult result;
  // The first volume's name is the same as its mount point and the second's is not. Equal free
  // space before and after, 10 and 10, is a valid measurement.
  result.volumeChanges = {{CleanupVolume{1, "/", "/"}, 1000, 3048},
                          {CleanupVolume{2, "/run/media/u/Data", "Data"}, 10, 10}};
  const auto blocks = CleanupReview::results(result, context);
  const auto volumes = findAll(blocks, "volume");
  ASSERT_EQ(volumes.size(), 2u);
  const auto root = test::texts(volumes[0]->children);
  // Exactly one "/" in the first volume's texts: a repeated mount point would make it two.
  EXPECT_EQ(std::count(root.begin(), root.end(), "/"), 1);
  EXPECT_EQ(root.front(), "/");
  const auto named = test::texts(volumes[1]->children);
  ASSERT_GE(named.size(), 2u);
  EXPECT_EQ(named[0], "Data");
  EXPECT_EQ(named[1], "/run/media/u/Data");
}

// The order set in the preview must also hold for the results, since both read the one sort state
// in the context.
TEST_F(CleanupViews, CandidatesAndResultsShareOneOrder) {
  // Names and sizes are chosen so that a wrong rule shows. Ascending size would put log10 (1 byte)
  // first, and so would comparing names character by character, as "1" comes before "9". Comparing
  // the digits as numbers gives log9 first.
  h.fakes->scan.candidates = {candidate("log10", 1), candidate("log9", 2)};
  ASSERT_TRUE(h.analyze());
  auto names = [](const std::vector<Block>& blocks, const char* prefix) {
    std::vector<std::string> order;
    // Block names are a prefix and a path, so reading them as a path and taking the last part
    // gives the bare file name.
    for (const Block* b : findAll(blocks, prefix)) order.push_back(std::filesystem::path(b->name).filename().string());
    return order;
  };
  find(CleanupReview::preview(*h.model->scan(), context), "sortBy")->choose(1);  // Name
  find(CleanupReview::preview(*h.model->scan(), context), "order")->choose(0);   // Ascending
  EXPECT_EQ(names(CleanupReview::preview(*h.model->scan(), context), "candidate:"),
            (std::vector<std::string>{"log9", "log10"}));
  ASSERT_TRUE(h.move({h.model->scan()->candidates[0].id, h.model->scan()->candidates[1].id}));
  EXPECT_EQ(names(CleanupReview::results(*h.model->result(), context), "outcome:"),
            (std::vector<std::string>{"log9", "log10"}));
  // Entry 1 is Name: the results' own picker shows the choice made in the preview.
  EXPECT_EQ(find(CleanupReview::results(*h.model->result(), context), "sortBy")->chosen, 1);
}

// Walks one model through idle, ready, moving and finished. The footer is built again for each
// check, so it always reflects the present state.
TEST_F(CleanupViews, TheFooterInEveryState) {
  using S = CleanupSection;
  auto footer = [&](S section) { return CleanupFooter::blocks(context, section); };
  EXPECT_EQ(find(footer(S::storage), "analyze")->text, "Analyze");
  EXPECT_TRUE(hasText(footer(S::history), "History is measured automatically in small steps."));
  recording = false;
  EXPECT_TRUE(hasText(footer(S::history), "Recording is paused. Saved history is kept."));
  find(footer(S::history), "reviewCleanup")->action();
  EXPECT_EQ(shown.back(), S::cleanup);

  h.fakes->scan.candidates = {candidate("a", 10)};
  ASSERT_TRUE(h.analyze());
  EXPECT_EQ(find(footer(S::storage), "analyze")->text, "Analyze Again");
  // Reviewing and moving belong to the cleanup section; after an analysis the storage footer
  // offers neither the move nor the trash.
  EXPECT_FALSE(find(footer(S::storage), "moveSelected") || find(footer(S::storage), "openTrash"));
  EXPECT_EQ(find(footer(S::cleanup), "selected")->text, "Selected: " + bytes(0));
  EXPECT_FALSE(find(footer(S::cleanup), "moveSelected")->enabled);
  h.model->setSelectedIDs({h.model->scan()->candidates[0].id});
  EXPECT_TRUE(find(footer(S::cleanup), "moveSelected")->enabled);
  // The button does not move anything yet; it just asks for the confirmation.
  find(footer(S::cleanup), "moveSelected")->action();
  EXPECT_TRUE(h.model->confirmation());

  // The gate must be closed before the confirmation, or the move could be over before the footer
  // is read. It is opened again below to let the model finish.
  h.fakes->moveGate.close();
  h.model->cleanConfirmed();
  EXPECT_EQ(find(footer(S::cleanup), "progress")->text, "Checking and moving selected items\u2026");
  // The disk growth footer keeps its own text, with its button off while the move runs.
  EXPECT_FALSE(find(footer(S::history), "reviewCleanup")->enabled);
  h.fakes->moveGate.open();
  ASSERT_TRUE(test::waitUntil([&] { return h.model->phase() == Phase::finished; }));
  for (S section : {S::storage, S::cleanup, S::iCloud}) {
    // Once the cleanup is finished these three sections offer the trash. Each press records one
    // entry, hence 3 in opened.
    find(footer(section), "openTrash")->action();
  }
  EXPECT_EQ(opened.size(), 3u);
  // A measurement blocks a new analysis too, not just the buttons that measure folders.
  holdMeasurement();
  EXPECT_FALSE(find(footer(S::storage), "analyze")->enabled);
}

TEST_F(CleanupViews, CloudDriveStates) {
  // Builds the blocks on each call and returns a copy of the text, since the blocks are gone when
  // the lambda returns.
  auto state = [&] { return find(CloudDriveSection::blocks(context), "state")->text; };
  EXPECT_EQ(state(), "Analyze to check which cloud-drive files also have a confirmed local copy.");
  h.fakes->iCloud.reset();
  ASSERT_TRUE(h.analyze());
  EXPECT_EQ(state(), "Cloud-drive file status could not be checked.");
  // The drive button has three forms in this test: left out when there is no summary, present but
  // off when the folder is missing, and usable when the folder is there but its state could not be
  // read.
  EXPECT_FALSE(find(CloudDriveSection::blocks(context), "openDrive"));

  // Linux has no such drive: the standard folder reads as missing.
  h.fakes->iCloud = ICloudStorageService::live().scan();
  ASSERT_TRUE(h.analyze());
  EXPECT_EQ(state(), "The standard cloud-drive folder was not found.");
  EXPECT_FALSE(find(CloudDriveSection::blocks(context), "openDrive")->enabled);

  h.fakes->iCloud = ICloudStorageSummary{"/drive", ICloudStorageStatus::unavailable, 0, 0, 0, 0, {}};
  ASSERT_TRUE(h.analyze());
  EXPECT_EQ(state(), "Cloud-drive file status could not be checked.");
  find(CloudDriveSection::blocks(context), "openDrive")->action();
  EXPECT_EQ(opened, (std::vector<std::filesystem::path>{"/drive"}));

  // A complete check that found no removable copies: heading, sort controls and the count 3 are
  // shown, but no file rows.
  h.fakes->iCloud = ICloudStorageSummary{"/drive", ICloudStorageStatus::complete, 3, 4096, 2, 1, {}};
  ASSERT_TRUE(h.analyze());
  auto blocks = CloudDriveSection::blocks(context);
  EXPECT_TRUE(hasText(blocks, "Local copies confirmed in the cloud drive (up to 100)"));
  EXPECT_TRUE(find(blocks, "sortControls"));
  EXPECT_FALSE(find(blocks, "file:"));
  EXPECT_TRUE(hasText(blocks, "3"));

  // Changed in the fake; the model sees it after the next analysis. A partial check is marked in
  // orange.
  h.fakes->iCloud->status = ICloudStorageStatus::partial;
  ASSERT_TRUE(h.analyze());
  EXPECT_EQ(find(CloudDriveSection::blocks(context), "state")->tone, Tone::orange);
}

TEST_F(CleanupViews, CloudCopiesWithoutModificationTimesOfferNoModifiedOrder) {
  ICloudCandidateSnapshot dated{};
  dated.stamp.modified.seconds = 1700000000;
  // Neither file has a usable time. "old" has a snapshot without one and can still be removed;
  // "none" has no snapshot at all, and its button is off.
  h.fakes->iCloud =
      ICloudStorageSummary{"/drive",
                           ICloudStorageStatus::complete,
                           2,
                           2,
                           0,
                           0,
                           {{"/drive/old", 1, ICloudCandidateSnapshot{}}, {"/drive/none", 1, std::nullopt}}};
  ASSERT_TRUE(h.analyze());
  auto blocks = CloudDriveSection::blocks(context);
  EXPECT_EQ(find(blocks, "sortBy")->choices, (std::vector<std::string>{"Size", "Name"}));
  EXPECT_FALSE(find(blocks, "modified"));
  EXPECT_FALSE(find(find(blocks, "file:/drive/none")->children, "removeDownload")->enabled);
  EXPECT_TRUE(find(find(blocks, "file:/drive/old")->children, "removeDownload")->enabled);

  // A stored "Modified" order reads as size until copies carry times again.
  sort.iCloudSort = CleanupSortState::Field::activity;
  EXPECT_EQ(find(CloudDriveSection::blocks(context), "sortBy")->chosen, 0);
  // One copy with a time is enough to bring "Modified" back as entry 2, and the stored choice
  // takes effect again without another pick.
  h.fakes->iCloud->candidates[1].snapshot = dated;
  ASSERT_TRUE(h.analyze());
  blocks = CloudDriveSection::blocks(context);
  EXPECT_EQ(find(blocks, "sortBy")->choices.back(), "Modified");
  EXPECT_EQ(find(blocks, "sortBy")->chosen, 2);
  EXPECT_TRUE(find(blocks, "modified"));
  EXPECT_EQ(sort.iCloudSort, CleanupSortState::Field::activity);
}

TEST_F(CleanupViews, ApplicationCacheScreenStates) {
  // The review button uses the callback given here and not the context's showSection. Both write
  // to shown, so the size of 1 below also proves that just one of them ran.
  ApplicationCacheOverviewView screen([this] { shown.push_back(CleanupSection::cleanup); });
  auto blocks = screen.blocks(context);
  EXPECT_EQ(find(blocks, "state")->text, "Analyze to see supported application cache sizes.");
  EXPECT_FALSE(find(blocks, "sortControls"));
  find(blocks, "reviewCleanup")->action();
  EXPECT_EQ(shown.size(), 1u);

  // The fixture's overview is present but empty, which means nothing was found. The reset below
  // stands for a failed check and turns the text orange.
  ASSERT_TRUE(h.analyze());
  EXPECT_EQ(find(screen.blocks(context), "state")->text, "No supported application caches were found.");
  h.fakes->caches.reset();
  ASSERT_TRUE(h.analyze());
  EXPECT_EQ(find(screen.blocks(context), "state")->tone, Tone::orange);
}

// A group's size is exact when its folders are complete. A partial or missing one makes the sum a
// lower bound: 1024 + 1024 reads as at least 2048. "Not measured" is kept for groups whose folders
// ran out of time; other groups without a size are unavailable.
TEST(ApplicationCacheStatus, GroupAndFolderTexts) {
  using View = ApplicationCacheOverviewView;
  const auto unmeasured = row("u", "/u", Status::unavailable, 0, {Reason::timeLimit});
  const struct {
    const char* name;
    ApplicationCacheGroup group;
    View::Styled status;
  } groups[] = {
      {"every folder out of time", {"A", {unmeasured, unmeasured}}, {"Not measured", Tone::secondary}},
      {"complete", {"A", {row("c", "/c", Status::complete, 1024)}}, {bytes(1024), Tone::primary}},
      {"complete and partial",
       {"A", {row("c", "/c", Status::complete, 1024), row("p", "/p", Status::partial, 1024)}},
       {"At least " + bytes(2048), Tone::primary}},
      {"complete and missing",
       {"A", {row("c", "/c", Status::complete, 1024), row("m", "/m", Status::missing, 0)}},
       {"At least " + bytes(1024), Tone::primary}},
      {"nothing measured", {"A", {row("x", "/x", Status::unavailable)}}, {"Unavailable", Tone::secondary}},
  };
  for (const auto& c : groups) EXPECT_EQ(View::groupStatus(c.group, "en"), c.status) << c.name;
  EXPECT_EQ(View::rowStatus(unmeasured, "en").text, "Not checked before the time limit");
  // With a second reason beside the time limit the folder was not merely left unchecked, so the
  // general word is used.
  EXPECT_EQ(
      View::rowStatus(row("x", "/x", Status::unavailable, 0, {Reason::timeLimit, Reason::inaccessible}), "en").text,
      "Unavailable");
}

// Zed has no size and comes last in both directions. Slack and slack have 50 bytes each and names
// that differ in case alone, so their exact text decides, capital S first. That tie is not turned
// around with the direction.
TEST(ApplicationCacheOrder, UnmeasuredLastAndCaseOnlyNamesByTheirExactText) {
  using View = ApplicationCacheOverviewView;
  const auto unmeasured = row("u", "/u", Status::unavailable, 0, {Reason::timeLimit});
  const std::vector<ApplicationCacheGroup> groups{{"Zed", {unmeasured}},
                                                  {"big", {row("b", "/b", Status::complete, 900)}},
                                                  {"small", {row("s", "/s", Status::complete, 9)}},
                                                  {"slack", {row("l", "/l", Status::complete, 50)}},
                                                  {"Slack", {row("L", "/L", Status::complete, 50)}}};
  auto ids = [](const std::vector<ApplicationCacheGroup>& ordered) {
    std::vector<std::string> names;
    for (const auto& g : ordered) names.push_back(g.id);
    return names;
  };
  EXPECT_EQ(ids(View::ordered(groups, false, CleanupSortDirection::descending, "en")),
            (std::vector<std::string>{"big", "Slack", "slack", "small", "Zed"}));
  EXPECT_EQ(ids(View::ordered(groups, false, CleanupSortDirection::ascending, "en")),
            (std::vector<std::string>{"small", "Slack", "slack", "big", "Zed"}));
  // The second argument switches from size to name, where case is ignored until two names are
  // otherwise equal: big, both Slacks, small.
  EXPECT_EQ(ids(View::ordered(groups, true, CleanupSortDirection::ascending, "en")),
            (std::vector<std::string>{"big", "Slack", "slack", "small", "Zed"}));
}

TEST_F(CleanupViews, ApplicationCacheCardsUnfoldAndTheirButtonsWaitWhileBusy) {
  h.fakes->caches = ApplicationCacheOverview{
      {{"Google Chrome",
        {row("chrome", "/home/u/.cache/google-chrome", Status::partial, 4096, {Reason::timeLimit}),
         row("gone", "/home/u/.cache/gone", Status::missing)}}}};
  ASSERT_TRUE(h.analyze());
  ApplicationCacheOverviewView screen([] {});
  auto blocks = screen.blocks(context);
  const Block* card = find(blocks, "application:Google Chrome");
  ASSERT_TRUE(card);
  EXPECT_EQ(find(card->children, "incomplete")->text, "Incomplete measurement");
  // This reference and card point into blocks, so neither may be used after blocks is assigned
  // again below.
  const Block& disclosure = card->children[0];
  EXPECT_FALSE(disclosure.expanded);
  disclosure.toggled(true);
  blocks = screen.blocks(context);
  EXPECT_TRUE(find(blocks, "application:Google Chrome")->children[0].expanded);
  // A missing folder cannot be measured, but its place can still be shown in the file manager.
  EXPECT_FALSE(find(find(blocks, "cacheFolder:gone")->children, "measureFolder")->enabled);
  EXPECT_TRUE(find(find(blocks, "cacheFolder:gone")->children, "reveal")->enabled);
  find(find(blocks, "cacheFolder:chrome")->children, "reveal")->action();
  EXPECT_EQ(revealed, (std::vector<std::filesystem::path>{"/home/u/.cache/google-chrome"}));
  holdMeasurement();
  blocks = screen.blocks(context);
  EXPECT_FALSE(find(blocks, "reviewCleanup")->enabled);
  EXPECT_FALSE(find(find(blocks, "cacheFolder:chrome")->children, "measureFolder")->enabled);
  // Stricter than the disk usage section, where the folder button stays on during a measurement:
  // here the button to the folder waits as well.
  EXPECT_FALSE(find(find(blocks, "cacheFolder:chrome")->children, "reveal")->enabled);
}

// The argument says whether recording is on. Without any measurements the text either promises the
// first ones or tells how to get them.
TEST(DiskGrowthSlot, TheEmptyStateForEitherRecordingSetting) {
  EXPECT_EQ(find(DiskGrowthPlaceholder::blocks(true), "state")->text, "Collecting the first measurements\u2026");
  EXPECT_EQ(find(DiskGrowthPlaceholder::blocks(false), "state")->text,
            "Recording is off. Enable it to collect the first measurements.");
}

}  // namespace
}  // namespace vesk
