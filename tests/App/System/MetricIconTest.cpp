/*
 * Checks how a SystemReading becomes what the tray shows. MetricIcon::lines turns a reading into
 * one or two lines of text with a level, and from those lines come the drawn picture, the key, the
 * label and the tooltip text. The text tests compare strings exactly, while the picture tests draw
 * the icon and inspect its pixels, which needs the Qt application from test::qtApp() first. The
 * final test covers MetricIcon::held, which chooses between new lines and the value shown before.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QPainter>

#include "App/System/MetricIcon.h"
#include "App/TrayPlate.h"
#include "Core/System/MetricFormat.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

using MetricIcon::Line;

// The whole load goes into the first part and the second stays 0, so the percentage shown is
// exactly the fraction passed in.
SystemReading cpuAt(double fraction) {
  SystemReading reading;
  reading.cpu = CPULoad{fraction, 0, {}};
  return reading;
}

// Only the processor's temperature is set, which is the one the tray line is made from.
SystemReading temperatureAt(double degrees) {
  SystemReading reading;
  reading.temperatures = Temperatures{};
  reading.temperatures->cpu = degrees;
  return reading;
}

TEST(MetricIconTest, FractionsShowRoundedPercentagesWithLevelsOfTheUnroundedValue) {
  struct Case {
    double fraction;
    const char* text;
    MetricLevel level;
  };
  // The level changes at 0.7 and 0.9 of the raw fraction, not of the printed text. So 0.6996
  // prints 70% but is still normal, and 0.895 prints 90% but is only a warning. 0.425 checks that
  // a half rounds up, to 43%.
  const Case cases[] = {
      {0.0, "0%", MetricLevel::normal},       {0.6996, "70%", MetricLevel::normal},
      {0.7, "70%", MetricLevel::warning},     {0.895, "90%", MetricLevel::warning},
      {0.9, "90%", MetricLevel::critical},    {0.425, "43%", MetricLevel::normal},
      {1.0, "100%", MetricLevel::critical},
  };
  for (const auto& c : cases) {
    const auto lines = MetricIcon::lines(SystemMetric::cpu, cpuAt(c.fraction));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Line{std::nullopt, c.text, c.level})) << c.fraction;
  }
}

TEST(MetricIconTest, TemperaturesShowWholeDegrees) {
  struct Case {
    double degrees;
    const char* text;
    MetricLevel level;
  };
  // The same split as for fractions, with limits at 80 and 95 degrees: 79.6 prints 80°C yet stays
  // normal, and 94.9 prints 95°C yet is only a warning.
  const Case cases[] = {
      {79.6, "80°C", MetricLevel::normal},
      {80.0, "80°C", MetricLevel::warning},
      {94.9, "95°C", MetricLevel::warning},
      {95.0, "95°C", MetricLevel::critical},
      {41.5, "42°C", MetricLevel::normal},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MetricIcon::lines(SystemMetric::temperature, temperatureAt(c.degrees)),
              (std::vector<Line>{{std::nullopt, c.text, c.level}}))
        << c.degrees;
}

TEST(MetricIconTest, MissingValuesShowThePlaceholder) {
  const std::vector<Line> dash{{std::nullopt, "\u2013", MetricLevel::normal}};
  // Without a reading, even the network gets this single dash. With a reading that lacks a network
  // part it shows two zero rates instead, as the next test checks.
  for (auto metric : allSystemMetrics) EXPECT_EQ(MetricIcon::lines(metric, std::nullopt), dash);
  const SystemReading empty;
  EXPECT_EQ(MetricIcon::lines(SystemMetric::gpu, empty), dash);
  EXPECT_EQ(MetricIcon::lines(SystemMetric::temperature, empty), dash);
  // Here the temperatures part exists but its processor value is unset, a different path from
  // having no temperatures at all.
  SystemReading noCpuSensor;
  noCpuSensor.temperatures = Temperatures{};
  EXPECT_EQ(MetricIcon::lines(SystemMetric::temperature, noCpuSensor), dash);
  // NaN compares false with any limit and has no sensible rounding, so it has to be treated as a
  // missing value before text or level is worked out.
  EXPECT_EQ(MetricIcon::lines(SystemMetric::temperature, temperatureAt(NAN)), dash);
  EXPECT_EQ(MetricIcon::lines(SystemMetric::cpu, cpuAt(NAN)), dash);
}

TEST(MetricIconTest, NetworkShowsUpThenDownAndZeroWithoutANetworkPart) {
  SystemReading reading;
  // NetworkUsage takes the received rate first and the sent rate second, while the lines come out
  // in the opposite order: sent 30'000 on top, received 2'000'000 below.
  reading.network = NetworkUsage{2'000'000, 30'000};
  const auto lines = MetricIcon::lines(SystemMetric::network, reading);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].arrow, "\u2191");
  EXPECT_EQ(lines[0].text, MetricFormat::compactRate(30'000));
  EXPECT_EQ(lines[1].arrow, "\u2193");
  EXPECT_EQ(lines[1].text, MetricFormat::compactRate(2'000'000));

  const auto idle = MetricIcon::lines(SystemMetric::network, SystemReading{});
  ASSERT_EQ(idle.size(), 2u);
  EXPECT_EQ(idle[0].text, MetricFormat::compactRate(0));
  // A key joins its lines with "/". Each is the text and level with "|" between them, preceded by
  // the short glyphs and ":" when the line has glyphs of its own, here "0K".
  EXPECT_EQ(MetricIcon::key(idle), "0K:" + idle[0].text + "|normal/0K:" + idle[1].text + "|normal");
  // The picture's rows hold three glyphs each; the label and tooltip keep the full text.
  EXPECT_EQ(lines[0].glyphs, "30K");
  EXPECT_EQ(lines[1].glyphs, "2M");
}

TEST(MetricIconTest, TheKeyLeavesArrowsOutAndTheTooltipKeepsThem) {
  const std::vector<Line> lines{{"\u2191", "1.2M", MetricLevel::normal}, {"\u2193", "30K", MetricLevel::critical}};
  // These lines were built without glyphs, so their key entries start straight with the text.
  EXPECT_EQ(MetricIcon::key(lines), "1.2M|normal/30K|critical");
  EXPECT_EQ(MetricIcon::accessibilityText(SystemMetric::network, lines), "Network \u21911.2M \u219330K");
  EXPECT_EQ(MetricIcon::accessibilityText(SystemMetric::cpu, {{std::nullopt, "42%", MetricLevel::normal}}),
            "Processor 42%");
}

// Whether some pixel of the image has roughly this colour.
bool shows(const QImage& image, const QColor& color) {
  // Stops at the first match. Mostly transparent pixels are passed over, since their stored colour
  // says little about what is seen, and each channel may be off by less than 40 to allow for
  // blending at edges.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (p.alpha() > 200 && std::abs(p.red() - color.red()) < 40 && std::abs(p.green() - color.green()) < 40 &&
          std::abs(p.blue() - color.blue()) < 40)
        return true;
    }
  return false;
}

TEST(MetricIconTest, PicturesFillTheSquareSlotAndTakeTheLevelColourOnTheirPlate) {
  test::qtApp();
  // Each value is far above its idle state: 99 degrees and 95% are both critical, and the network
  // carries 900 MB/s each way.
  SystemReading busy = temperatureAt(99);
  busy.network = NetworkUsage{900'000'000, 900'000'000};
  busy.cpu = CPULoad{0.95, 0, {}};
  for (int side : {16, 22, 48}) {
    for (auto metric : {SystemMetric::cpu, SystemMetric::network, SystemMetric::temperature}) {
      SCOPED_TRACE(std::to_string(side) + " " + displayName(metric));
      const auto idle = MetricIcon::picture(metric, MetricIcon::lines(metric, std::nullopt), side);
      const auto loaded = MetricIcon::picture(metric, MetricIcon::lines(metric, busy), side);
      EXPECT_EQ(idle.size(), QSize(side, side));
      EXPECT_EQ(loaded.size(), idle.size());
      // Guards against a picture that ignores its lines: the dash and a real value must not come
      // out alike.
      EXPECT_NE(idle, loaded);
    }
  }
  const auto low = MetricIcon::picture(SystemMetric::cpu, MetricIcon::lines(SystemMetric::cpu, cpuAt(0.1)), 22);
  const auto high = MetricIcon::picture(SystemMetric::cpu, MetricIcon::lines(SystemMetric::cpu, cpuAt(0.95)), 22);
  // The low picture is the counter-check. Without it, a critical colour present in each icon would
  // let the two positive checks pass.
  EXPECT_FALSE(shows(low, TrayPlate::colors(MetricLevel::critical).fill));
  EXPECT_TRUE(shows(high, TrayPlate::colors(MetricLevel::critical).fill));
  const auto hot = MetricIcon::picture(SystemMetric::temperature, MetricIcon::lines(SystemMetric::temperature, temperatureAt(99)), 22);
  EXPECT_TRUE(shows(hot, TrayPlate::colors(MetricLevel::critical).fill));
}

TEST(MetricIconTest, TheShapeTellsTheMetricsApart) {
  test::qtApp();
  // All pictures get the same dash at the same level and size, so a difference between two of them
  // can come only from the metric's own shape.
  const auto placeholder = MetricIcon::placeholder();
  std::vector<QImage> pictures;
  for (auto metric : {SystemMetric::cpu, SystemMetric::gpu, SystemMetric::memory, SystemMetric::disk,
                      SystemMetric::temperature}) {
    pictures.push_back(MetricIcon::picture(metric, placeholder, 22));
  }
  for (size_t a = 0; a < pictures.size(); ++a)
    for (size_t b = a + 1; b < pictures.size(); ++b) EXPECT_NE(pictures[a], pictures[b]) << a << " " << b;
}

TEST(MetricIconTest, TheLabelCarriesTheValueWithItsUnitAndArrows) {
  SystemReading reading = cpuAt(0.42);
  reading.network = NetworkUsage{1'500'000, 30'000};
  // The label drops the metric's name, which the tooltip text puts in front.
  EXPECT_EQ(MetricIcon::label(MetricIcon::lines(SystemMetric::cpu, reading)), "42%");
  EXPECT_EQ(MetricIcon::label(MetricIcon::lines(SystemMetric::network, reading)), "\u219130K \u21931.5M");
  // The widest the network's label gets below a terabyte a second: both rates whole in the top
  // bar, where "↑496 B/s ↓397 B/s" was cut.
  reading.network = NetworkUsage{397, 496};
  EXPECT_EQ(MetricIcon::label(MetricIcon::lines(SystemMetric::network, reading)), "\u2191496B \u2193397B");
  // 999'499 is the largest whole rate that still rounds to 999 thousands; one more would reach
  // 999.5. Both directions at that value give the widest text in this unit.
  reading.network = NetworkUsage{999'499, 999'499};
  EXPECT_EQ(MetricIcon::label(MetricIcon::lines(SystemMetric::network, reading)), "\u2191999K \u2193999K");
  // The tooltip keeps the rates with their unit.
  EXPECT_EQ(MetricIcon::accessibilityText(SystemMetric::network, MetricIcon::lines(SystemMetric::network, reading)),
            displayName(SystemMetric::network) + " \u2191999 K/s \u2193999 K/s");
}

// Pixels of the icon laid over a panel of `panel` colour that stand out from the panel.
int contrastingPixels(const QImage& icon, QColor panel) {
  QImage composed(icon.size(), QImage::Format_ARGB32_Premultiplied);
  // Both images need the same ratio, or the painter would scale the icon. An icon of 44 pixels
  // with ratio 2 would cover only 22 pixels of a canvas with ratio 1.
  composed.setDevicePixelRatio(icon.devicePixelRatio());
  composed.fill(panel);
  // The painter is a temporary, so it ends with this statement and the drawing is finished before
  // the pixels are read.
  QPainter(&composed).drawImage(QPoint(0, 0), icon.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  // Transparent parts show the panel itself and differ by 0, so only the drawn parts can count.
  // The comparison is on grey values from 0 to 255, which measures brightness and ignores a mere
  // change of hue.
  int count = 0;
  for (int y = 0; y < composed.height(); ++y)
    for (int x = 0; x < composed.width(); ++x)
      if (std::abs(qGray(composed.pixel(x, y)) - qGray(panel.rgb())) > 100) ++count;
  return count;
}

TEST(MetricIconTest, TextsStayReadableOnLightAndDarkPanels) {
  test::qtApp();
  SystemReading traffic = cpuAt(0.02);
  traffic.network = NetworkUsage{12'000, 1'500'000};
  // The list's images live as long as the list variable itself, so the loop below can refer to
  // them.
  const auto icons = {MetricIcon::picture(SystemMetric::cpu, MetricIcon::lines(SystemMetric::cpu, traffic), 44),
                      MetricIcon::picture(SystemMetric::network, MetricIcon::lines(SystemMetric::network, traffic), 44)};
  for (const QImage& icon : icons)
    for (QColor panel : {QColor(0x20, 0x20, 0x20), QColor(0xDC, 0xDC, 0xD8), QColor(Qt::white)})
      EXPECT_GT(contrastingPixels(icon, panel), 40) << panel.name().toStdString();
}

// The digits of a tray picture laid over a panel: the rows and columns of the pixels on the
// plate (opaque) that have the text's colour. Empty when there are none.
QRect digitInk(const QImage& icon, QColor panel, QColor text, QRect within) {
  // The ratio stays 1 here, and the loops use the same coordinates in both images, so the icon
  // must have ratio 1 too. The area searched must lie inside the icon.
  QImage composed(icon.size(), QImage::Format_ARGB32_Premultiplied);
  composed.fill(panel);
  QPainter(&composed).drawImage(QPoint(0, 0), icon);
  // Starts as a null rectangle. Uniting it with the first matching pixel gives just that pixel,
  // and each further one stretches the bounds. With no match it stays null, with height 0, so the
  // callers' height checks fail.
  QRect ink;
  for (int y = within.top(); y <= within.bottom(); ++y)
    for (int x = within.left(); x <= within.right(); ++x) {
      const QColor p = composed.pixelColor(x, y);
      // Taken from the icon before it is laid over the panel. In the composed image everything is
      // opaque, and a panel close to the text's colour would count as digits.
      const bool onPlate = icon.pixelColor(x, y).alpha() == 255;
      if (onPlate && std::abs(p.red() - text.red()) < 64 && std::abs(p.green() - text.green()) < 64 &&
          std::abs(p.blue() - text.blue()) < 64)
        ink |= QRect(x, y, 1, 1);
    }
  return ink;
}

// In every slot size hosts ask for, on dark and light panels and at every level: one-line
// values (three digits at most) at least 10 px tall in a 22 px slot and the network's two rows
// at least 8 px each, in proportion in other slots, and never cut off at the slot's edge.
TEST(MetricIconTest, DigitsAreAsTallAsTheSlotAllowsAtEverySize) {
  test::qtApp();
  // The values are chosen to cover the normal, warning and critical levels and the longest texts,
  // such as three digits. DiskUsage takes the total and then the free space, so 100 and 58 show
  // 42% used.
  SystemReading reading = temperatureAt(100);
  reading.cpu = CPULoad{1.0, 0, {}};               // "100", critical
  reading.gpuDetail = GPUUtilization{0.5, {}, {}};  // "50", normal
  reading.memory = MemoryUsage{100, 80, 0, 0, 0, 0, 0, MemoryPressureLevel::normal};  // "80", warning
  reading.disk = DiskUsage{100, 58, {}, {}};        // "42", normal
  reading.network = NetworkUsage{1'200'000, 999'000};  // up "999K", down "1.2M"
  const QColor panels[] = {QColor(0x30, 0x30, 0x30), QColor(0xE8, 0xE8, 0xE8)};
  for (int side : {16, 22, 24, 32, 44, 48, 64}) {
    for (const QColor& panel : panels) {
      for (auto metric : allSystemMetrics) {
        const auto lines = MetricIcon::lines(metric, reading);
        const QImage icon = MetricIcon::picture(metric, lines, side);
        SCOPED_TRACE(displayName(metric) + " at " + std::to_string(side) + " px on " + panel.name().toStdString());
        // A dash would mean the reading above lacks this metric, and the measurements below would
        // then be of the placeholder.
        ASSERT_NE(lines[0].text, "\u2013");
        if (metric != SystemMetric::network) {
          const QRect ink = digitInk(icon, panel, TrayPlate::colors(lines[0].level).text, icon.rect());
          // Whole-number division rounds the limit down: 10 px at 22, 7 at 16 and 29 at 64.
          EXPECT_GE(ink.height(), side * 10 / 22) << lines[0].text;
          // Digits touching the first or last column could have been cut there, so one free column
          // is required on both sides.
          EXPECT_GT(ink.left(), 0);
          EXPECT_LT(ink.right(), side - 1);
          continue;
        }
        // Each row's digits, right of its arrow.
        const QColor text = TrayPlate::colors(MetricLevel::normal).text;
        // The left 35% belongs to the arrows: 7 of 22 columns, or 22 of 64. The digits are
        // searched only from there on, since the arrows have the same colour and would otherwise
        // stretch the measured area.
        const int arrowEnd = side * 35 / 100;
        // At 22 px this covers columns 7 to 21 and rows 0 to 10, and the lower area takes rows 11
        // to 21. Measuring the halves apart keeps one tall row from hiding a short one.
        const QRect up = digitInk(icon, panel, text, QRect(arrowEnd, 0, side - arrowEnd, side / 2));
        const QRect down = digitInk(icon, panel, text, QRect(arrowEnd, side / 2, side - arrowEnd, side - side / 2));
        EXPECT_GE(up.height(), side * 8 / 22);
        EXPECT_GE(down.height(), side * 8 / 22);
        EXPECT_LT(up.right(), side - 1);
        EXPECT_LT(down.right(), side - 1);
        // The arrows are marks of their own left of the digits.
        EXPECT_FALSE(digitInk(icon, panel, text, QRect(1, 0, arrowEnd - 2, side)).isEmpty());
      }
    }
  }
}

TEST(MetricIconTest, AMissingValueKeepsTheLastOneForAWhileThenThePlaceholder) {
  // A fixed date rather than the current time, so the ages below are exact and do not depend on
  // how fast the test runs.
  const auto start = SystemReading::Date{} + std::chrono::hours(1000);
  const std::vector<Line> value{{std::nullopt, "42%", MetricLevel::normal}};
  const MetricIcon::ShownValue last{value, start};
  // A reading that exists and has a date but carries no values, as when a sample failed to get
  // them.
  auto missing = [&](std::chrono::seconds later) {
    SystemReading reading;
    reading.date = start + later;
    return reading;
  };
  const auto dash = MetricIcon::placeholder();
  struct Case {
    const char* name;
    std::optional<SystemReading> reading;
    std::optional<MetricIcon::ShownValue> last;
    std::vector<Line> expected;
  } cases[] = {
      {"before any value", missing(std::chrono::seconds(2)), std::nullopt, dash},
      {"no reading at all", std::nullopt, last, dash},
      {"one sample missed", missing(std::chrono::seconds(2)), last, value},
      {"missing just under the hold", missing(MetricIcon::kHold - std::chrono::seconds(1)), last, value},
      {"missing for the hold", missing(MetricIcon::kHold), last, dash},
      {"a reading dated before the value (clock set back)", missing(std::chrono::seconds(-30)), last, dash},
  };
  // The old value is kept while its age is at least zero and below kHold. At exactly kHold it
  // gives way to the dash, and a negative age, here -30 s, does so at once. With no reading there
  // is no date to compare, so the dash shows as well.
  for (const auto& c : cases) EXPECT_EQ(MetricIcon::held(dash, c.reading, c.last), c.expected) << c.name;
  // A fresh value always wins.
  const std::vector<Line> fresh{{std::nullopt, "7%", MetricLevel::normal}};
  // Same date and same last value as the "one sample missed" case, so only the new lines not being
  // the placeholder changes the outcome.
  EXPECT_EQ(MetricIcon::held(fresh, missing(std::chrono::seconds(2)), last), fresh);
}

}  // namespace
}  // namespace vesk
