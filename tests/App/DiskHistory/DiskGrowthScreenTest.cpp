/*
 * Checks the content of the disk growth screen as plain data, without widgets. A fake model is
 * filled with readings, folder samples and status flags, and screen() turns it, together with the
 * user's choices, a fixed time and a language, into text pieces, chart points and folder rows.
 * Small helpers flatten the pieces into strings and the rows into ids, so whole screens compare in
 * one step, order included. Sign formatting, the alert rule and the chart's thinning are called
 * directly. Expected dates come from the same date() function the tests call with fixed times, so
 * they do not depend on the time zone.
 */
#include "App/DiskHistory/DiskGrowthScreen.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/App/DiskHistory/FakeDiskGrowthModel.h"

namespace vesk {
namespace {

using namespace DiskGrowthScreen;

constexpr double kNow = 800'000'000;  // seconds since 2001, in 2026
constexpr double kDay = 86'400;
constexpr std::uint64_t kTotal = 1'000'000'000'000ULL;
const char* const kWarning = "exclamationmark.triangle";

// One piece as a line: "!" for the warning tone, "~" for secondary; then the symbol, the text and
// the value.
std::string describe(const Piece& piece) {
  // The tone mark comes first, so a secondary info row would read "~text: value". Primary pieces
  // get no mark.
  std::string line = piece.tone == Tone::warning ? "!" : piece.tone == Tone::secondary ? "~" : "";
  switch (piece.kind) {
    case Piece::Kind::label: return line + "(" + piece.symbol + ") " + piece.text;
    case Piece::Kind::retry: return line + "[" + piece.text + "]";
    case Piece::Kind::infoRow: return line + piece.text + ": " + piece.value;
    // The chart returns without its tone mark, so its tone is not checked through these lines.
    case Piece::Kind::chart: return "<chart>";
    // Leaves the switch for the shared return below, which gives the tone mark and the text alone.
    case Piece::Kind::text: break;
  }
  return line + piece.text;
}

std::vector<std::string> describe(const Screen& screen) {
  std::vector<std::string> lines;
  for (const Piece& piece : screen.pieces) lines.push_back(describe(piece));
  return lines;
}

std::vector<std::string> ids(const std::vector<FolderRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

// Samples made here share the volume "VOL" and the other fixed fields, so they differ only in id,
// date, size and status. The volume has to match the one in the capacity readings for the rows to
// find them.
DiskHistoryFolderSample folder(std::string id, double date, std::uint64_t bytes,
                               DiskHistoryMeasurementStatus status = DiskHistoryMeasurementStatus::complete) {
  return {date, "VOL", std::move(id), "7", bytes, status, 10};
}

const std::string kCollecting = "(clock) Collecting the first measurements…";
const std::string kCollectingNote =
    "~Recording starts shortly after launch while this computer is awake. Past disk usage cannot be reconstructed.";

// No case here has a volume reading. A failed save keeps the collecting lines and puts the warning
// and the retry button above them, while a failed load replaces them altogether. Unreadable,
// invalid, unsafely located and oversized data share one message; only the unsupported format has
// its own.
TEST(DiskGrowthScreen, WithoutReadingsTheScreenTellsWhyAndWhatComes) {
  const std::string attempt = date(kNow - 120, "en");
  const std::string unavailable = "!(" + std::string(kWarning) + ") Disk history is unavailable. Saved data has been kept unchanged.";
  struct Case {
    const char* name;
    std::function<void(test::FakeDiskGrowthModel&)> setUp;
    std::vector<std::string> lines;
    // Stays true for every store failure. Only the cases that turn recording off set it to false,
    // so the alert switch depends on recording and not on the state of the archive.
    bool alertsSwitch = true;
  } cases[] = {
      {"recording", [](auto&) {}, {kCollecting, kCollectingNote}},
      {"recording off",
       [](auto& m) { m.enabled = false; },
       {"(pause.circle) Recording is paused. Saved history is kept.",
        "~Recording is off. Enable it to collect the first measurements."},
       false},
      {"volume not measurable, last attempt known",
       [](auto& m) {
         m.capacity = DiskHistoryCapacityStatus::unavailable;
         // A known attempt adds the "Last attempt" line. The next case leaves it unset and expects
         // the warning alone.
         m.attempt = kNow - 120;
       },
       {"!(exclamationmark.triangle) Disk space could not be measured. Vesk will try again.", "~Last attempt: " + attempt}},
      {"volume not measurable, never tried",
       [](auto& m) { m.capacity = DiskHistoryCapacityStatus::unavailable; },
       {"!(exclamationmark.triangle) Disk space could not be measured. Vesk will try again."}},
      {"save failure",
       [](auto& m) { m.saveFailed = true; },
       {"!(exclamationmark.triangle) History could not be saved. Current measurements may be lost when Vesk quits.",
        "[Retry loading history]", kCollecting, kCollectingNote}},
      {"unsupported format",
       [](auto& m) { m.failure = DiskHistoryStoreFailure::unsupportedVersion; },
       {"!(exclamationmark.triangle) Saved disk history uses an unsupported format. The file has been kept unchanged.",
        "[Retry loading history]"}},
      {"unreadable", [](auto& m) { m.failure = DiskHistoryStoreFailure::unreadable; }, {unavailable, "[Retry loading history]"}},
      {"invalid data", [](auto& m) { m.failure = DiskHistoryStoreFailure::invalidData; }, {unavailable, "[Retry loading history]"}},
      {"unsafe location",
       [](auto& m) { m.failure = DiskHistoryStoreFailure::unsafeLocation; },
       {unavailable, "[Retry loading history]"}},
      {"oversized", [](auto& m) { m.failure = DiskHistoryStoreFailure::oversized; }, {unavailable, "[Retry loading history]"}},
      {"recording off after a save failure",
       [](auto& m) {
         // Two states at once: the pause line comes first, then the save warning with its retry
         // button, then the note that recording is off. Turning recording off must not hide the
         // failed save.
         m.enabled = false;
         m.saveFailed = true;
       },
       {"(pause.circle) Recording is paused. Saved history is kept.",
        "!(exclamationmark.triangle) History could not be saved. Current measurements may be lost when Vesk quits.",
        "[Retry loading history]", "~Recording is off. Enable it to collect the first measurements."},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeDiskGrowthModel model;
    // One folder is watched in every case, so the empty folder list checked below comes from the
    // absent volume readings and not from having nothing to list.
    model.watched = {{"logs", "Logs", "/home/u/.local/state", std::nullopt}};
    c.setUp(model);
    const Screen shown = screen(model, {}, kNow, "en");
    EXPECT_EQ(describe(shown), c.lines);
    EXPECT_TRUE(shown.chart.empty());
    EXPECT_FALSE(shown.sortControls);
    EXPECT_TRUE(shown.folders.empty());
    EXPECT_EQ(shown.alertsSwitchEnabled, c.alertsSwitch);
  }
}

TEST(DiskGrowthScreen, ReadingsShowFreeSpaceItsChangeForThePeriodAndTheChart) {
  test::FakeDiskGrowthModel model;
  // The reading of "OTHER" lies inside the week and would show if volumes were mixed. The first
  // "VOL" reading is older than a week before the last one: it serves as the baseline for the
  // change, 500 GB - 600 GB = -100 GB, but is not drawn.
  model.history.volumeSamples = {
      {kNow - 8 * kDay, "VOL", kTotal, 600'000'000'000ULL},
      {kNow - 3 * kDay, "OTHER", kTotal, 1'000'000'000ULL},
      {kNow - 60, "VOL", kTotal, 500'000'000'000ULL},
  };
  const std::string last = date(kNow - 60, "en");
  const std::string explanation =
      "~Folder sizes are allocated-size estimates, separate from available disk space. Shared file system blocks and "
      "excluded links or mounted volumes affect them. Incomplete measurements are not used to calculate growth.";
  const std::string chartNote =
      "~Points are actual measurements while Vesk was running and this computer was awake; gaps are not filled in.";

  // Free space shrank by 100 GB over the week: space was used, so the change reads "−".
  const Screen week = screen(model, {7}, kNow, "en");
  EXPECT_EQ(describe(week), (std::vector<std::string>{
                                "Available: 500 GB", "~Last measured: " + last, "Available space change: \u2212100 GB",
                                "~" + date(kNow - 8 * kDay, "en") + " \u2013 " + last, "<chart>", chartNote,
                                "Measured folder changes", explanation}));
  EXPECT_EQ(week.chart, (std::vector<ChartPoint>{{kNow - 60, 500}}))
      << "neither the other volume's reading nor one before the week is drawn";
  // The period is counted back from the last reading, taken a minute before now, and not from now
  // itself. The chart therefore starts at kNow - 60 - 7 days.
  EXPECT_EQ(week.chartEnd, kNow - 60);
  EXPECT_EQ(week.chartStart, kNow - 60 - 7 * kDay);
  EXPECT_TRUE(week.sortControls);

  // No reading a month back: no comparison; the older reading is still in the month's chart.
  const Screen month = screen(model, {30}, kNow, "en");
  // Index 2 is the line where the week's screen shows the change. It follows the available space
  // and the time of the last measurement.
  EXPECT_EQ(describe(month)[2],
            "~A comparison appears after enough real measurements have been collected for this period.");
  // Eight days ago is within thirty, so the 600 GB reading is now a chart point, although it is
  // too recent to be the month's baseline. Chart values are in decimal GB.
  EXPECT_EQ(month.chart, (std::vector<ChartPoint>{{kNow - 8 * kDay, 600}, {kNow - 60, 500}}));
}

TEST(DiskGrowthScreen, ChangesCarryTheirSignAndZeroNone) {
  // The lowest 64-bit value has no positive counterpart, and negating it overflows, which is
  // undefined in C++. That is why the magnitude has to be clamped before it is formatted.
  constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::int64_t value;
    // Turns the sign around: with it set, a positive value is space used up and reads as a minus;
    // without it, a positive value is growth and reads as a plus. Zero has no sign either way.
    bool consumed;
    const char* text;
  } cases[] = {
      {0, true, "0 B"},
      {0, false, "0 B"},
      {5'000'000'000, true, "\u22125 GB"},  // free space lost
      {-5'000'000'000, true, "+5 GB"},      // free space gained
      {1'500'000, false, "+1.5 MB"},        // a folder grew
      {-1'500'000, false, "\u22121.5 MB"},  // a folder shrank
      {lowest, false, "\u22129.22 EB"},     // the magnitude is clamped to 2^63 − 1
      {lowest, true, "+9.22 EB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signedBytes(c.value, c.consumed, "en"), c.text) << c.value << (c.consumed ? " consumed" : "");
  }
}

// The threshold is 10 GiB of bytes; among the screen's decimal sizes it reads in decimal GB.
TEST(DiskGrowthScreen, TheAlertRuleStatesTheThresholdInTheScreensUnit) {
  // 10 GiB is 10 × 1024³ = 10,737,418,240 bytes, which rounds to 10.74 in decimal GB.
  EXPECT_EQ(alertRule("en"),
            "Alerts require a loss of at least 10.74 GB and 2% of disk capacity within an hour. At most one alert "
            "per day. Nothing is cleaned automatically.");
  // Looks only for the number, so this fixes the decimal comma of the locale and leaves the
  // wording open.
  EXPECT_NE(alertRule("de_DE").find("10,74 GB"), std::string::npos);
}

TEST(DiskGrowthScreen, TheChartThinsToAtMostThreeHundredPointsPlusTheLast) {
  // The counts fit a step of samples / 300, rounded up. For 301 samples the step is 2 and indexes
  // 0 to 300 give 151 points, the last among them. For 600 it is also 2, giving 300 points up to
  // index 598, and the last sample is added as the 301st. For 601 it is 3, giving 201 points that
  // already end on the last one.
  const struct {
    std::size_t samples;
    std::size_t drawn;
  } cases[] = {{0, 0}, {1, 1}, {300, 300}, {301, 151}, {600, 301}, {601, 201}};
  for (const auto& c : cases) {
    DiskHistoryState state;
    for (std::size_t i = 0; i < c.samples; ++i) {
      // One sample a minute from the start of the period. Even 601 of them span only ten hours, so
      // none falls outside the seven days and thinning alone sets the count.
      state.volumeSamples.push_back({kNow - 7 * kDay + static_cast<double>(i) * 60, "VOL", kTotal, i});
    }
    const auto points = chartPoints(state, "VOL", 7, kNow);
    // Has to stop the test on a wrong count, since back() on an empty result below would be
    // undefined.
    ASSERT_EQ(points.size(), c.drawn) << c.samples;
    if (c.samples > 0) {
      EXPECT_EQ(points.back().date, state.volumeSamples.back().date) << "the last is always kept";
    }
  }
  // Both ends of the period are in it.
  DiskHistoryState state;
  // The first reading is one second too old and is dropped. The other two sit exactly on the start
  // and the end of the period and are kept.
  state.volumeSamples = {{kNow - 7 * kDay - 1, "VOL", kTotal, 1},
                         {kNow - 7 * kDay, "VOL", kTotal, 2'000'000'000},
                         {kNow, "VOL", kTotal, 3'000'000'000}};
  EXPECT_EQ(chartPoints(state, "VOL", 7, kNow), (std::vector<ChartPoint>{{kNow - 7 * kDay, 2}, {kNow, 3}}));
}

// Six watched folders cover the states a row can be in. "docs" and "dl" have two complete samples
// and so a change: 12 - 10 = +2 GB and 4 - 5 = -1 GB. "logs", "gone" and "music" have one sample
// each that is partial, missing or unavailable, and "pics" has none.
struct FolderRows : ::testing::Test {
  test::FakeDiskGrowthModel model;
  FolderRows() {
    model.watched = {
        {"docs", "Documents", "/home/u/Documents", std::nullopt}, {"dl", "Downloads", "/home/u/Downloads", std::nullopt},
        {"logs", "Logs", "/home/u/.local/state", std::nullopt},   {"pics", "Pictures", "/home/u/Pictures", std::nullopt},
        {"gone", "Gone", "/home/u/Gone", std::nullopt},           {"music", "Music", "/home/u/Music", std::nullopt},
    };
    // Rows appear only when there is a volume reading, so without this one every test on the
    // fixture would see an empty list.
    model.history.volumeSamples = {{kNow - 60, "VOL", kTotal, 500'000'000'000ULL}};
    model.history.folderSamples = {
        folder("docs", kNow - 8 * kDay, 10'000'000'000), folder("dl", kNow - 8 * kDay, 5'000'000'000),
        folder("docs", kNow - 100, 12'000'000'000),      folder("dl", kNow - 100, 4'000'000'000),
        folder("logs", kNow - 100, 3'000'000'000, DiskHistoryMeasurementStatus::partial),
        folder("gone", kNow - 100, 0, DiskHistoryMeasurementStatus::missing),
        folder("music", kNow - 100, 0, DiskHistoryMeasurementStatus::unavailable),
    };
  }
  // Keyed by id for lookups, which loses the order of the rows. Tests of the order call screen()
  // themselves.
  std::map<std::string, FolderRow> rows(const Choices& choices = {}) const {
    std::map<std::string, FolderRow> out;
    // The loop names a member of the returned screen directly, which keeps the whole temporary
    // alive until the loop ends.
    for (auto& row : screen(model, choices, kNow, "en").folders) out[row.id] = row;
    return out;
  }
};

TEST_F(FolderRows, EachRowShowsItsLatestMeasurementAndChange) {
  const std::string measured = date(kNow - 100, "en");
  const std::string compared = date(kNow - 8 * kDay, "en") + " \u2013 " + measured;
  // Shared by the measured rows without a comparison: it takes the place of the date range that
  // "docs" and "dl" show.
  const RowText none{"No comparable complete measurements yet", Style::caption, Tone::secondary};
  // An empty path means there is nothing to open. "pics" is just as unmeasured but has a path, so
  // its row can be opened and this one cannot.
  model.watched.push_back({"cloud", "Cloud drive (local storage)", {}, std::nullopt});
  const auto all = rows();
  const struct {
    const char* id;
    std::vector<RowText> details;
    std::vector<RowText> values;
    // False for a folder without a path and for one measured as missing. An unavailable
    // measurement, as for "music", still leaves the folder open to the user.
    bool canOpen;
  } cases[] = {
      {"docs",
       {{measured, Style::caption, Tone::secondary}, {compared, Style::caption, Tone::secondary}},
       {{"12 GB", Style::body, Tone::primary}, {"+2 GB", Style::body, Tone::warning}},
       true},
      {"dl",
       {{measured, Style::caption, Tone::secondary}, {compared, Style::caption, Tone::secondary}},
       {{"4 GB", Style::body, Tone::primary}, {"\u22121 GB", Style::body, Tone::secondary}},
       true},
      {"logs",
       {{measured, Style::caption, Tone::secondary}, none},
       {{"At least 3 GB", Style::body, Tone::secondary}, {"Incomplete measurement", Style::caption, Tone::warning}},
       true},
      {"pics", {}, {{"Waiting for measurement", Style::body, Tone::secondary}}, true},
      {"cloud", {}, {{"Waiting for measurement", Style::body, Tone::secondary}}, false},
      {"gone", {{measured, Style::caption, Tone::secondary}, none}, {{"Not found", Style::body, Tone::secondary}}, false},
      {"music",
       {{measured, Style::caption, Tone::secondary}, none},
       {{"Unavailable", Style::body, Tone::secondary}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const FolderRow& row = all.at(c.id);
    EXPECT_EQ(row.details, c.details);
    EXPECT_EQ(row.values, c.values);
    EXPECT_EQ(row.canOpen, c.canOpen);
  }
  // A folder that did not change reads "0 B" without a sign, in the secondary style.
  model.history.folderSamples[2].allocatedBytes = 10'000'000'000;
  // Sample 2 is the later one of "docs". Set to 10 GB, it equals the sample from eight days
  // before, so the change is zero.
  EXPECT_EQ(rows().at("docs").values[1], (RowText{"0 B", Style::body, Tone::secondary}));
}

TEST_F(FolderRows, RowsFollowTheChosenOrderWithUnmeasuredFoldersLast) {
  using D = CleanupSortDirection;
  // Rows without a value for the chosen field stay last in both directions, but among themselves
  // they follow the titles in the chosen direction: Gone, Logs, Music, Pictures ascending and the
  // reverse descending. For the measuring time, "gone" and "music" count as unmeasured although
  // their samples carry a date.
  const struct {
    SortField field;
    D direction;
    std::vector<std::string> order;
  } cases[] = {
      {SortField::change, D::descending, {"docs", "dl", "pics", "music", "logs", "gone"}},
      {SortField::change, D::ascending, {"dl", "docs", "gone", "logs", "music", "pics"}},
      // A partial measurement sorts by its size; unavailable, missing and unmeasured ones come last.
      {SortField::size, D::ascending, {"logs", "dl", "docs", "gone", "music", "pics"}},
      {SortField::size, D::descending, {"docs", "dl", "logs", "pics", "music", "gone"}},
      {SortField::name, D::ascending, {"docs", "dl", "gone", "logs", "music", "pics"}},
      // Measured at the same time: the titles decide, in the chosen direction.
      {SortField::measured, D::descending, {"logs", "dl", "docs", "pics", "music", "gone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(title(c.field) + (c.direction == D::ascending ? " ascending" : " descending"));
    Choices choices;
    choices.sortField = c.field;
    choices.direction = c.direction;
    EXPECT_EQ(ids(screen(model, choices, kNow, "en").folders), c.order);
  }
}

TEST(DiskGrowthScreen, NamesOrderByNumbersInsideThemThenByIds) {
  test::FakeDiskGrowthModel model;
  // One byte of free space is enough; the reading is here only so that rows appear.
  model.history.volumeSamples = {{kNow, "VOL", kTotal, 1}};
  model.watched = {{"b", "Folder 10", {}, std::nullopt},
                   {"z", "folder 2", {}, std::nullopt},
                   {"a", "Folder 2", {}, std::nullopt}};
  Choices choices;
  choices.sortField = SortField::name;
  choices.direction = CleanupSortDirection::ascending;
  // 2 comes before 10 because digits compare as numbers, not as characters. "folder 2" and "Folder
  // 2" tie because case is ignored, and the id then puts "a" before "z".
  EXPECT_EQ(ids(screen(model, choices, kNow, "en").folders), (std::vector<std::string>{"a", "z", "b"}));
  choices.direction = CleanupSortDirection::descending;
  // Only the titles turn around. The tied pair keeps its ascending id order, so the result is not
  // the plain reverse of the one above.
  EXPECT_EQ(ids(screen(model, choices, kNow, "en").folders), (std::vector<std::string>{"b", "a", "z"}));
  // Without a volume reading there are no rows at all, whatever the order.
  model.history.volumeSamples.clear();
  EXPECT_TRUE(screen(model, choices, kNow, "en").folders.empty());
}

// A pause counts only while recording is on, and then it wins over the folder being measured. With
// recording off, the measuring line still shows.
TEST(DiskGrowthScreen, TheActivityLineTellsOfAPauseOrTheFolderBeingMeasured) {
  const struct {
    const char* name;
    bool enabled;
    bool paused;
    // The id of the folder being measured. Its title is looked up among the watched folders, so
    // "logs" reads "Logs" and an unknown id gives no line at all.
    std::optional<std::string> measuring;
    std::optional<std::string> line;
  } cases[] = {
      {"paused while recording", true, true, "logs",
       "(pause.circle) Folder measurements are waiting for this computer to be less busy or leave power saving."},
      {"measuring", true, false, "logs", "(clock) Measuring in small steps: Logs"},
      {"measuring an unknown folder", true, false, "elsewhere", std::nullopt},
      {"paused with recording off", false, true, "logs", "(clock) Measuring in small steps: Logs"},
      {"idle", true, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    test::FakeDiskGrowthModel model;
    model.watched = {{"logs", "Logs", "/home/u/.local/state", std::nullopt}};
    model.enabled = c.enabled;
    model.paused = c.paused;
    model.measuring = c.measuring;
    const auto activity = screen(model, {}, kNow, "en").activity;
    std::optional<std::string> line;
    if (activity) {
      EXPECT_EQ(activity->tone, Tone::secondary) << c.name;
      EXPECT_EQ(activity->style, Style::callout) << c.name;
      // Cuts off the leading "~", since the secondary tone was already checked above.
      line = describe(*activity).substr(1);
    }
    EXPECT_EQ(line, c.line) << c.name;
  }
}

}  // namespace
}  // namespace vesk
