/*
 * Drives the real disk growth widget over a fake model with a fixed clock. Each test fills the
 * model, builds the view, clicks its controls, and then looks at the model, the recorded folder
 * openings or the texts on show. The view writes the switches into the model and redraws when the
 * model publishes, while the sort choices stay in the view. The last test needs no view: it checks
 * the static functions for colors, axis, tick labels and point placement.
 */
#include "App/DiskHistory/DiskGrowthView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "App/DiskHistory/DiskGrowthChart.h"
#include "Shared/Style/SystemColors.h"
#include "tests/App/DiskHistory/FakeDiskGrowthModel.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

constexpr double kNow = 800'000'000;
constexpr std::uint64_t kTotal = 1'000'000'000'000ULL;

// The constructor does not make the view, so a test can set up the model first and then call
// build().
struct DiskGrowthViewTest : ::testing::Test {
  test::FakeDiskGrowthModel model;
  std::vector<std::filesystem::path> opened;
  // Declared last so that it is destroyed first: it works on the model and its open callback
  // writes into the vector above.
  std::unique_ptr<DiskGrowthView> view;

  DiskGrowthViewTest() {
    // Qt requires an application object before the first widget is made.
    test::qtApp();
    model.watched = {{"docs", "<b>Docs</b> & co", "/home/u/Documents", std::nullopt},
                     {"gone", "Gone", "/home/u/Gone", std::nullopt}};
  }
  void build() {
    view = std::make_unique<DiskGrowthView>(
        model, DiskGrowthView::Dependencies{[] { return kNow; }, "en",
                                            [this](const std::filesystem::path& folder) { opened.push_back(folder); }});
    view->resize(560, 900);
  }
  // Null when no check box has that name, so the first test asserts both before using them.
  QCheckBox* box(const char* name) const { return view->findChild<QCheckBox*>(QString::fromLatin1(name)); }
  // The labels on show, in the order they were made.
  QStringList shownTexts() const {
    QStringList texts;
    // Uses isVisibleTo() because most tests never show the view, and isVisible() would then be
    // false for every label.
    for (const QLabel* label : view->findChildren<QLabel*>()) {
      if (label->isVisibleTo(view.get()) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
  }
  // A folder's row widget carries the folder's id as its object name.
  QWidget* row(const char* id) const { return view->findChild<QWidget*>(QString::fromLatin1(id)); }
};

TEST_F(DiskGrowthViewTest, TheTrackingSwitchPausesRecordingAndGreysOutTheAlertSwitch) {
  build();
  ASSERT_TRUE(box("tracking") && box("alerts"));
  EXPECT_TRUE(box("tracking")->isChecked());
  EXPECT_TRUE(box("alerts")->isEnabled());
  EXPECT_TRUE(shownTexts().contains(QStringLiteral("Collecting the first measurements…")));
  EXPECT_TRUE(shownTexts().contains(QString::fromStdString(DiskGrowthScreen::alertRule("en"))));

  box("tracking")->click();
  EXPECT_FALSE(model.enabled);
  EXPECT_FALSE(box("alerts")->isEnabled());
  EXPECT_TRUE(box("alerts")->isChecked()) << "the alert switch keeps its value";
  // Read again after the click, with no event loop in between, so the view has to update its texts
  // during the click itself.
  const QStringList texts = shownTexts();
  EXPECT_TRUE(texts.contains(QStringLiteral("Recording is paused. Saved history is kept.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Recording is off. Enable it to collect the first measurements.")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Collecting the first measurements…")));

  // Recording must be back on first: click() does nothing on a disabled button, so the alert
  // switch could not be changed otherwise.
  box("tracking")->click();
  box("alerts")->click();
  EXPECT_TRUE(model.enabled);
  EXPECT_FALSE(model.alerts);
  // A change made elsewhere (the settings window) moves the switch without writing it back.
  model.alerts = true;
  // The click above left the alert switch off, so finding it checked afterwards shows that
  // publishing moved it.
  model.publish();
  EXPECT_TRUE(box("alerts")->isChecked());
}

TEST_F(DiskGrowthViewTest, ShowingAsksForTheArchiveAndRetryAsksAgain) {
  // Set before build() because the retry button is shown for a failure.
  model.saveFailed = true;
  build();
  // Building alone asks for nothing. The first load comes with show(), the second with the retry
  // button.
  EXPECT_EQ(model.loads, 0);
  view->show();
  EXPECT_EQ(model.loads, 1);
  auto* retry = view->findChild<QPushButton*>(QStringLiteral("retry"));
  ASSERT_TRUE(retry);
  retry->click();
  EXPECT_EQ(model.loads, 2);
}

TEST_F(DiskGrowthViewTest, FolderRowsShowTitlesAsPlainTextAndOpenTheirFolders) {
  model.history.volumeSamples = {{kNow - 60, "VOL", kTotal, 500'000'000'000ULL}};
  model.history.folderSamples = {{kNow - 100, "VOL", "gone", "7", 0, DiskHistoryMeasurementStatus::missing, 0}};
  build();
  ASSERT_TRUE(row("docs") && row("gone"));
  const QLabel* title = row("docs")->findChild<QLabel*>();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("<b>Docs</b> & co"));
  // By default QLabel guesses the format and would render these tags as bold text, so a folder's
  // name could change how its row looks.
  EXPECT_EQ(title->textFormat(), Qt::PlainText);

  auto* openDocs = row("docs")->findChild<QToolButton*>(QStringLiteral("open"));
  auto* openGone = row("gone")->findChild<QToolButton*>(QStringLiteral("open"));
  ASSERT_TRUE(openDocs && openGone);
  EXPECT_EQ(openDocs->toolTip(), QStringLiteral("Show in file manager"));
  EXPECT_FALSE(openGone->isEnabled()) << "a folder that is not there";
  openDocs->click();
  EXPECT_EQ(opened, (std::vector<std::filesystem::path>{"/home/u/Documents"}));
  // The chart is there and names itself.
  const auto* chart = view->findChild<DiskGrowthChart*>();
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->accessibleName(), QStringLiteral("Available disk space history"));
}

TEST_F(DiskGrowthViewTest, ThePickersChangeOnlyTheScreensChoices) {
  // The sort pickers belong to a screen with a volume reading.
  model.history.volumeSamples = {{kNow - 60, "VOL", kTotal, 500'000'000'000ULL}};
  build();
  auto* field = view->findChild<QComboBox*>(QStringLiteral("sortField"));
  auto* direction = view->findChild<QComboBox*>(QStringLiteral("sortDirection"));
  ASSERT_TRUE(field && direction);
  EXPECT_EQ(field->currentText(), QStringLiteral("Change"));
  EXPECT_EQ(direction->currentText(), QStringLiteral("Descending"));
  // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
  // the test emits it by hand.
  field->setCurrentIndex(2);
  emit field->activated(2);
  direction->setCurrentIndex(0);
  emit direction->activated(0);
  EXPECT_EQ(view->choices().sortField, DiskGrowthScreen::SortField::name);
  EXPECT_EQ(view->choices().direction, CleanupSortDirection::ascending);
  // Names ascending: "<b>Docs</b> & co" before "Gone".
  const auto rows = view->findChild<QWidget*>(QStringLiteral("rows"))->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  // Guards the two index accesses below. Only direct children are listed, so the labels and
  // buttons inside a row do not shift the positions.
  ASSERT_GE(rows.size(), 2);
  EXPECT_EQ(rows[0]->objectName(), QStringLiteral("docs"));
  EXPECT_EQ(rows[1]->objectName(), QStringLiteral("gone"));
  EXPECT_EQ(model.loads, 0) << "choosing asks the monitor nothing";
}

TEST(DiskGrowthViewStyle, TonesAndTheChartsGeometry) {
  test::qtApp();
  QPalette palette;
  // Fixes the text color so the primary tone has a known value to compare with.
  palette.setColor(QPalette::WindowText, Qt::black);
  EXPECT_EQ(DiskGrowthView::color(DiskGrowthScreen::Tone::warning, palette), SystemColors::orange());
  EXPECT_EQ(DiskGrowthView::color(DiskGrowthScreen::Tone::primary, palette), QColor(Qt::black));
  EXPECT_LT(DiskGrowthView::color(DiskGrowthScreen::Tone::secondary, palette).alphaF(), 1.0);

  // An axis is its low end, its high end and its ticks. A flat line at 500 gets 1 on each side;
  // other ranges widen to whole steps, so 480 to 512 in steps of 20 ends at 520, and 63.99 to 64.9
  // in steps of 0.5 runs from 63.5 to 65.
  const struct {
    std::vector<DiskGrowthScreen::ChartPoint> points;
    DiskGrowthChart::Axis axis;
  } cases[] = {
      {{}, {0, 1, {0, 1}}},
      {{{0, 500}}, {499, 501, {499, 500, 501}}},
      {{{0, 480}, {1, 512}}, {480, 520, {480, 500, 520}}},
      {{{0, 95}, {1, 35}}, {20, 100, {20, 40, 60, 80, 100}}},
      {{{0, 0}}, {0, 1, {0, 1}}},  // never below zero
      {{{0, 63.99}, {1, 64.9}}, {63.5, 65, {63.5, 64, 64.5, 65}}},
  };
  for (const auto& c : cases) EXPECT_EQ(DiskGrowthChart::axis(c.points), c.axis) << c.points.size();
  // Labels keep the step's fraction digits, so no two ticks read the same.
  const struct {
    DiskGrowthChart::Axis axis;
    QStringList labels;
  } labelCases[] = {
      {{63.5, 65, {63.5, 64, 64.5, 65}}, {"63.5", "64.0", "64.5", "65.0"}},
      {{480, 520, {480, 500, 520}}, {"480", "500", "520"}},
      {{0, 1, {0, 1}}, {"0", "1"}},
      {{1.8, 2.1, {1.8, 1.9, 2.0, 2.1}}, {"1.8", "1.9", "2.0", "2.1"}},
  };
  for (const auto& c : labelCases) {
    QStringList labels;
    // The label needs the whole axis and not just the tick: with steps of 0.5 the tick 64 reads
    // "64.0", with steps of 20 the tick 500 stays "500".
    for (double tick : c.axis.ticks) labels << DiskGrowthChart::tickLabel(tick, c.axis, "en");
    EXPECT_EQ(labels, c.labels);
  }
  // The period runs left to right and the axis bottom to top.
  const DiskGrowthChart::Axis axis{400, 600, {400, 500, 600}};
  // For the middle point, x = 10 + (150 - 100) / 100 × 100 = 60 and y = 50 - (500 - 400) / 200 ×
  // 50 = 25. Y is subtracted because it grows downwards in Qt.
  const auto placed =
      DiskGrowthChart::place({{100, 400}, {150, 500}, {200, 600}}, 100, 200, axis, QRectF(10, 0, 100, 50));
  EXPECT_EQ(placed, (std::vector<QPointF>{{10, 50}, {60, 25}, {110, 0}}));
}

}  // namespace
}  // namespace vesk
