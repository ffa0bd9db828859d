/*
 * Checks the drawing blocks of the detail views, from rings, gauges and charts to rows and badges.
 * Most geometry is tested without painting, through static functions that turn shares, values and
 * sizes into offsets, points and rectangles, with negative, too large and not-a-number input among
 * the cases. Widgets that keep something between repaints are drawn once, changed and drawn again,
 * and the picture must equal that of a fresh widget in the final state. Tests that use fonts or
 * widgets call test::qtApp() first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "App/System/Detail/ConnectivityGrid.h"
#include "App/System/Detail/DetailSection.h"
#include "Shared/Style/DetailStyle.h"
#include "App/System/Detail/HistoryCharts.h"
#include "App/System/Detail/InfoRow.h"
#include "App/System/Detail/PressureGauge.h"
#include "App/System/Detail/Ring.h"
#include "Platform/StringTable.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

// Every ordered comparison with not-a-number is false, so a plain range check can let it through;
// that is why it gets its own cases.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

RingSegment segment(double fraction, QColor color = Qt::red) { return {fraction, color}; }

TEST(Ring, StartsEachSegmentAfterTheClampedOnesBefore) {
  EXPECT_TRUE(Ring::offsets({}).empty());
  // Each start is the sum of the shares before it: 0, 0.25, then 0.25 + 0.5 = 0.75. The last share
  // would run to 1.25, but only its start counts here.
  EXPECT_EQ(Ring::offsets({segment(0.25), segment(0.5), segment(0.5)}), (std::vector<double>{0, 0.25, 0.75}));
  // A negative share takes no room; one above 1 counts as 1; not-a-number as nothing.
  EXPECT_EQ(Ring::offsets({segment(-0.3), segment(1.7), segment(kNaN), segment(0.1)}),
            (std::vector<double>{0, 0, 1, 1}));
}

TEST(Ring, CutsTheArcsAtTheFullCircle) {
  auto arcs = Ring::arcs({segment(0.25, Qt::red), segment(0.5, Qt::green), segment(0.5, Qt::blue)});
  ASSERT_EQ(arcs.size(), 3u);
  // 0.75 + 0.5 would end at 1.25 and is cut at 1.
  EXPECT_EQ(arcs[2], (Ring::Arc{0.75, 1.0, Qt::blue}));
  // Nothing drawn for empty, negative or not-a-number shares, nor past the full circle.
  EXPECT_TRUE(Ring::arcs({segment(0), segment(-1), segment(kNaN)}).empty());
  // The first share fills the circle, so the second would start at its end and gets no arc at all.
  auto past = Ring::arcs({segment(1.2), segment(0.3)});
  ASSERT_EQ(past.size(), 1u);
  EXPECT_EQ(past[0].end, 1.0);
}

TEST(Ring, ShrinksALongCentreTextToSixTenthsAtMost) {
  test::qtApp();
  EXPECT_EQ(Ring::centreFont("5", 72, 56).pixelSize(), 14);  // 0.2 × 72, rounded
  const QFont shrunk = Ring::centreFont("a very long centre text indeed", 72, 56);
  // The lower limit is 0.6 × 0.2 × 72 = 8.64, rounded to 9 pixels.
  EXPECT_GE(shrunk.pixelSize(), static_cast<int>(std::lround(0.6 * 0.2 * 72)));
  EXPECT_LT(shrunk.pixelSize(), 14);
}

TEST(Ring, DrawsTheCentreOfItsNewTextAfterAChange) {
  test::qtApp();
  const QString longText = "a very long centre text indeed";
  Ring changed({}, "5", 72, 8);
  changed.grab();  // draws, and so picks the centre font, for the first text
  // The font picked for "5" is too large for this text, so set() must have it picked again or the
  // pictures differ.
  changed.set({}, longText);
  Ring fresh({}, longText, 72, 8);
  EXPECT_EQ(changed.grab().toImage(), fresh.grab().toImage());
}

// The row keeps its measured and shaped texts between repaints: after any change it must draw
// what a row made with the new state draws.
TEST(InfoRow, DrawsItsNewStateAfterEachChange) {
  test::qtApp();
  // Each case gives the change and the whole state it leads to, unchanged parts included, because
  // the fresh row is built from that state alone.
  const struct {
    const char* name;
    std::function<void(InfoRow&)> change;
    QString value;
    std::optional<QColor> swatch;
    QSize size;
  } cases[] = {
      {"a new value", [](InfoRow& row) { row.setValue("12.5 %"); }, "12.5 %", std::nullopt, {220, 18}},
      {"a swatch", [](InfoRow& row) { row.setSwatch(QColor(Qt::red)); }, "3 %", QColor(Qt::red), {220, 18}},
      {"narrower, so the value is cut", [](InfoRow& row) { row.resize(70, 18); }, "3 %", std::nullopt, {70, 18}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InfoRow changed("Processor load", "3 %");
    changed.resize(220, 18);
    // Fills the row's kept texts for the old state; without this drawing nothing outdated could
    // show up after the change.
    changed.grab();
    c.change(changed);
    InfoRow fresh("Processor load", c.value, c.swatch);
    fresh.resize(c.size);
    EXPECT_EQ(changed.grab().toImage(), fresh.grab().toImage());
  }
}

// The bars' tracks are kept as a picture; another number of cores or another size draws anew.
TEST(CoreBars, DrawTheirNewTracksAfterTheCoreCountOrSizeChanges) {
  test::qtApp();
  const std::vector<QColor> colors(8, Qt::blue);
  CoreBars changed;
  changed.resize(240, changed.height());
  changed.set(std::vector<double>(4, 0.5), std::vector<QColor>(4, Qt::blue));
  // Makes the widget keep the tracks of four bars at width 240, which the next drawing must not
  // reuse.
  changed.grab();
  changed.set(std::vector<double>(8, 0.25), colors);
  changed.resize(300, changed.height());
  CoreBars fresh;
  // Sized before its values are set, the other way round from `changed`; the order must not affect
  // the picture.
  fresh.resize(300, fresh.height());
  fresh.set(std::vector<double>(8, 0.25), colors);
  EXPECT_EQ(changed.grab().toImage(), fresh.grab().toImage());
}

TEST(Gauge, PlacesArcAndNeedleOnTheBottomCentredHalfCircle) {
  const QRectF dial(0, 0, 72, 40);
  // The centre is the middle of the bottom edge. The radius of 32 stops 4 short of half the width,
  // and the needle's 23.04 is 0.72 of that radius.
  EXPECT_EQ(GaugeArc::centre(dial), QPointF(36, 40));
  EXPECT_DOUBLE_EQ(GaugeArc::radius(dial), 32);
  EXPECT_DOUBLE_EQ(GaugeNeedle::line(dial, 0.5).length(), 23.04);
  struct Case {
    double fraction;
    // The needle points left at 0, straight up at 0.5 and right at 1. As y grows downwards, up
    // means 40 - 23.04 = 16.96.
    QPointF end;
  } cases[] = {{0, {36 - 23.04, 40}}, {0.5, {36, 40 - 23.04}}, {1, {36 + 23.04, 40}}};
  for (const auto& c : cases) {
    const QPointF end = GaugeNeedle::line(dial, c.fraction).p2();
    EXPECT_NEAR(end.x(), c.end.x(), 1e-9) << c.fraction;
    EXPECT_NEAR(end.y(), c.end.y(), 1e-9) << c.fraction;
  }
  // A wide frame takes its radius from the height.
  EXPECT_DOUBLE_EQ(GaugeArc::radius(QRectF(0, 0, 200, 40)), 36);
  // Again 0.72 of the radius: 0.72 × 36 = 25.92.
  EXPECT_NEAR(GaugeNeedle::line(QRectF(0, 0, 200, 40), 0.3).length(), 25.92, 1e-9);
  // The green band runs from 9 o'clock clockwise over the top.
  const QPainterPath green = GaugeArc::path(dial, 0, 0.32);
  // The left end of the arc: centre 36 less radius 32 is 4, on the baseline at y 40.
  EXPECT_NEAR(green.pointAtPercent(0).x(), 4, 1e-6);
  EXPECT_NEAR(green.pointAtPercent(0).y(), 40, 1e-6);
  // 0.32 of the half circle is 57.6 degrees, which ends near (18.9, 13): well up the dial, but
  // still left of the top at x 36.
  EXPECT_LT(green.pointAtPercent(1).y(), 40 - 20);
  EXPECT_LT(green.pointAtPercent(1).x(), 36);
}

TEST(Gauge, NeedleIsClampedAndTheLabelFollowsTheLevelAlone) {
  EXPECT_EQ(PressureGauge::needleFraction(-0.2), 0);
  EXPECT_EQ(PressureGauge::needleFraction(1.7), 1);
  EXPECT_EQ(PressureGauge::needleFraction(kNaN), 0);
  EXPECT_EQ(PressureGauge::needleFraction(0.4), 0.4);
  EXPECT_EQ(PressureGauge::levelText(MemoryPressureLevel::normal), "Normal");
  EXPECT_EQ(PressureGauge::levelText(MemoryPressureLevel::warning), "Warning");
  EXPECT_EQ(PressureGauge::levelText(MemoryPressureLevel::critical), "Critical");
  test::qtApp();
  PressureGauge gauge;
  gauge.set(0.1, MemoryPressureLevel::critical);  // a red label with the needle in the green band
  EXPECT_EQ(gauge.level(), MemoryPressureLevel::critical);
  EXPECT_FALSE(gauge.grab().isNull());
}

TEST(HistoryCharts, AlignsValuesToTheRightOfSixtySlots) {
  // Ten values leave the first 50 of 60 slots free, so the oldest sits at 50 and the newest at 59.
  EXPECT_EQ(ChartSlots::position(0, 10), 50);
  EXPECT_EQ(ChartSlots::position(9, 10), 59);
  EXPECT_EQ(ChartSlots::position(0, 60), 0);
  // A width of 59 puts the 60 slots exactly one unit apart, so x equals the slot number.
  const QRectF plot(0, 0, 59, 100);
  const auto area = UsageAreaChart::area({0.5, 0.5}, UsageAreaChart::Domain{0, 1}, plot);
  ASSERT_EQ(area.size(), 4);
  EXPECT_EQ(area[0], QPointF(58, 50));  // 0.5 of the domain reaches half the height
  EXPECT_EQ(area[1], QPointF(59, 50));
  EXPECT_EQ(area[2], QPointF(59, 100));
  EXPECT_TRUE(UsageAreaChart::area({}, std::nullopt, plot).isEmpty());
  // Out-of-range and not-a-number values stay inside the plot.
  const auto wild = UsageAreaChart::area({kNaN, 7, -3}, UsageAreaChart::Domain{0, 1}, plot);
  // y grows downwards: 100 is the bottom of the plot, where not-a-number and -3 end up, and 0 is
  // the top, where 7 is held.
  EXPECT_EQ(wild[0].y(), 100);
  EXPECT_EQ(wild[1].y(), 0);
  EXPECT_EQ(wild[2].y(), 100);
  // Without a domain the scale follows the data.
  EXPECT_EQ(UsageAreaChart::area({2, 4}, std::nullopt, plot)[0].y(), 50);
}

TEST(HistoryCharts, MirrorsTwoRateSeriesOnOneScale) {
  // The peak never falls below 1, so idle series still have a scale to divide by.
  EXPECT_EQ(MirroredRateChart::peak({}, {}), 1);
  EXPECT_EQ(MirroredRateChart::peak({0.2}, {0.5}), 1);
  // Not-a-number and infinity are passed over; otherwise one bad sample would flatten or break the
  // whole chart.
  EXPECT_EQ(MirroredRateChart::peak({300, kNaN}, {1200, std::numeric_limits<double>::infinity()}), 1200);
  EXPECT_FALSE(MirroredRateChart::scaleLabel(false, 1200));
  EXPECT_EQ(MirroredRateChart::scaleLabel(true, MirroredRateChart::peak({}, {})), "1 B/s");
  EXPECT_EQ(MirroredRateChart::scaleLabel(true, 1500), "1.5 K/s");
  const QRectF plot(0, 0, 59, 100);
  const auto up = MirroredRateChart::area(std::vector<double>(60, 100), 100, true, plot);
  const auto down = MirroredRateChart::area(std::vector<double>(20, 50), 100, false, plot);
  // The middle line is at y 50. A value equal to the peak fills the upper half and reaches 0.
  EXPECT_EQ(up.front(), QPointF(0, 0));
  // 20 values start at slot 40, and 50 of 100 fills half of the lower half: 50 + 25 = 75.
  EXPECT_EQ(down.front(), QPointF(40, 75));
}

TEST(HistoryCharts, CoreBarsKeepAStubAndFillAtMost) {
  struct Case {
    double value;
    // The height is 44 times the value, held between 2 and 44: 0.5 gives 22, while 0.01 would give
    // 0.44 and is raised to 2.
    double height;
  } cases[] = {{-1, 2}, {0, 2}, {0.01, 2}, {0.5, 22}, {1, 44}, {1.2, 44}, {kNaN, 2}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(CoreBars::levelHeight(c.value), c.height) << c.value;
  EXPECT_EQ(CoreBars::color({Qt::red}, 0), QColor(Qt::red));
  // A bar beyond the end of the colour list falls back to blue.
  EXPECT_EQ(CoreBars::color({Qt::red}, 3), SystemColors::blue());
}

TEST(HistoryCharts, StackedBarLaysSharesFromTheLeadingEdgeAndCutsAtTheEnd) {
  auto spans = StackedBar::spans({segment(0.5), segment(0.25), segment(0.1)}, 200);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_DOUBLE_EQ(spans[2].x + spans[2].width, 170);  // 85 % covered, 15 % background
  // Unlike Ring::arcs, this returns a span for each segment, so empty ones stay in the list with
  // width 0. The second share takes all 100, which leaves nothing for the third.
  auto cut = StackedBar::spans({segment(-0.2), segment(1.5), segment(0.3), segment(kNaN)}, 100);
  EXPECT_EQ(cut[0].width, 0);
  EXPECT_EQ(cut[1].width, 100);
  EXPECT_EQ(cut[2].width, 0);
  EXPECT_EQ(cut[3].width, 0);
}

TEST(ConnectivityGrid, FillsSixtySlotsNewestLast) {
  EXPECT_EQ(ConnectivityGrid::cells({}), ConnectivityGrid::Cells{});
  // 45 results leave 60 - 45 = 15 slots empty at the front: slot 15 holds the oldest and slot 59
  // the newest.
  std::vector<bool> history(45, true);
  history[44] = false;
  auto cells = ConnectivityGrid::cells(history);
  EXPECT_FALSE(cells[14].has_value());
  EXPECT_EQ(cells[15], true);
  EXPECT_EQ(cells[59], false);
  std::vector<bool> longer(70, true);
  longer[9] = false;  // the tenth oldest of 70 falls off the grid
  // Index 64 of 70 moves up by the ten dropped results and lands in slot 54.
  longer[69 - 5] = false;
  auto newest = ConnectivityGrid::cells(longer);
  // An empty slot is not equal to false here, so only recorded failures are counted.
  EXPECT_EQ(std::count(newest.begin(), newest.end(), std::optional<bool>(false)), 1);
  EXPECT_EQ(newest[54], false);
  auto half = ConnectivityGrid::cells(std::vector<bool>(30, true));
  EXPECT_FALSE(half[29].has_value());
  EXPECT_EQ(half[30], true);
}

TEST(ConnectivityGrid, SizesCellsToTheWidthAndNeverBelowZero) {
  // 30 columns have 29 gaps of 2 between them: (272 - 58) / 30 = 7.1333.
  EXPECT_NEAR(ConnectivityGrid::cellSide(272), 7.1333, 1e-3);
  EXPECT_NEAR(2 * ConnectivityGrid::cellSide(272) + 2, 16.27, 1e-2);
  // The gaps alone need 58, more than the width of 40, so the side stops at 0 instead of turning
  // negative.
  EXPECT_EQ(ConnectivityGrid::cellSide(40), 0);
  EXPECT_EQ(ConnectivityGrid::cellSide(0), 0);
  // Slot 59 is the last cell of the second row, 29 steps across and one down, each step being a
  // side plus the gap of 2.
  EXPECT_EQ(ConnectivityGrid::cellRect(59, 272).topLeft(), QPointF(29 * (ConnectivityGrid::cellSide(272) + 2), ConnectivityGrid::cellSide(272) + 2));
  // A narrow grid still draws without trouble.
  test::qtApp();
  ConnectivityGrid grid;
  grid.setHistory({true, false});
  grid.resize(10, 20);
  EXPECT_FALSE(grid.grab().isNull());
}

TEST(DetailBlocks, SectionTitleIsTheLocalisedTextInCapitals) {
  test::qtApp();
  EXPECT_EQ(DetailSection::headerText("Sensors"), "SENSORS");
  // The lookup uses the original key and capitals come afterwards; capitalising first would miss
  // this entry.
  StringTable::shared().set("Sensors", "Fühler");
  EXPECT_EQ(DetailSection::headerText("Sensors"), "FÜHLER");
  // The table is shared by the whole process, so an entry left here would change the texts other
  // tests see.
  StringTable::shared().clear();
}

TEST(DetailBlocks, InfoRowKeepsTheValueOnOneLineAwayFromTheLabel) {
  test::qtApp();
  const QFontMetrics metrics(DetailStyle::callout());
  auto plain = InfoRow::layout({280, 16}, metrics, "Chip", "Ryzen 7", false);
  EXPECT_FALSE(plain.swatch);
  EXPECT_EQ(plain.label.left(), 0);
  EXPECT_EQ(plain.shownValue, "Ryzen 7");
  // QRect::right() is the last pixel inside, hence the + 1: the value ends flush with the row's
  // right edge.
  EXPECT_EQ(plain.value.right() + 1, 280);
  auto swatched = InfoRow::layout({280, 16}, metrics, "User", "12 %", true);
  ASSERT_TRUE(swatched.swatch);
  EXPECT_EQ(swatched.swatch->size(), QSize(10, 10));
  // The swatch's 10 pixels plus a gap of 6.
  EXPECT_EQ(swatched.label.left(), 16);
  auto narrow = InfoRow::layout({120, 16}, metrics, "Physical address", "00:11:22:33:44:55", false);
  // How much of the value fits depends on the font, so both a cut text with an ellipsis and none
  // at all are accepted.
  EXPECT_TRUE(narrow.shownValue.endsWith(QChar(0x2026)) || narrow.shownValue.isEmpty());
  EXPECT_GE(narrow.value.left() - narrow.label.right() - 1, InfoRow::kMinimumGap);
}

TEST(DetailBlocks, StatusBadgeHasOneSizeForBothStates) {
  test::qtApp();
  StatusBadge up(true);
  StatusBadge down(false);
  // "UP" and "DOWN" differ in length; a fixed size keeps the badge from shifting its neighbours
  // when the state changes.
  EXPECT_EQ(up.size(), QSize(58, 16));
  EXPECT_EQ(down.size(), QSize(58, 16));
  EXPECT_EQ(StatusBadge::text(true), "UP");
  EXPECT_EQ(StatusBadge::text(false), "DOWN");
  EXPECT_EQ(StatusBadge::fill(false), SystemColors::red());
}

}  // namespace
}  // namespace vesk
