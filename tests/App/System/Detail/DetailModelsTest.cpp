/*
 * Feeds hand-built readings to the detail models and compares the texts, ring fractions, colours
 * and rows they return. Most tests call static functions with no widget involved. An en dash marks
 * a value that is missing but whose row stays, while other rows are left out altogether, and the
 * tests keep the two apart. The later tests build real widgets, so they call test::qtApp() first,
 * and they reuse one widget through several steps, where each step depends on the state the one
 * before left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QPushButton>

#include "App/System/Detail/CPUDetail.h"
#include "Shared/Style/DetailStyle.h"
#include "App/System/Detail/DiskDetail.h"
#include "App/System/Detail/GPUDetail.h"
#include "App/System/Detail/MemoryDetail.h"
#include "App/System/Detail/TemperatureDetail.h"
#include "App/System/Detail/TopProcessesSection.h"
#include "Core/System/MetricFormat.h"
#include "tests/support/FakeVolumeLabels.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

// The ull suffix makes the whole product 64-bit, so that multiples such as 20 * kGiB, which pass
// 32 bits, do not wrap.
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
// The en dash shown in place of a value that is missing.
const QString kAbsent = QStringLiteral("\u2013");

// Expected texts come from MetricFormat itself, so the tests pin which number is shown and not how
// it is spelled.
QString percent(double fraction) { return QString::fromStdString(MetricFormat::percent(fraction, "en")); }
QString bytes(uint64_t count) { return QString::fromStdString(MetricFormat::memoryBytes(count, "en")); }
QString fileBytes(uint64_t count) { return QString::fromStdString(MetricFormat::fileBytes(count, "en")); }

// Returns the first row with this label, or null when there is none, which is how the tests check
// that a row was left out. The pointer goes into the given vector, so it must not outlive it: on a
// temporary model it may only be used within the same expression.
const RowModel* row(const std::vector<RowModel>& rows, const char* label) {
  for (const auto& r : rows) {
    if (r.label == label) return &r;
  }
  return nullptr;
}

TEST(TemperatureDetail, ListsFiveSensorsWithLevelsOnTwo) {
  auto none = TemperatureDetail::rows(std::nullopt, "en");
  ASSERT_EQ(none.size(), 5u);
  for (const auto& r : none) {
    EXPECT_EQ(r.value, kAbsent);
    EXPECT_FALSE(r.swatch);
  }
  EXPECT_EQ(none[0].label, "CPU (hottest core)");
  EXPECT_EQ(none[4].label, "Battery");
  // Both limits belong to the higher level: 79.9 is green but 80 is orange, and 94.99 is orange
  // but 95 is red. NaN compares false with either limit, so its case pins which colour is left
  // over: red, not green.
  struct Case {
    double celsius;
    QColor color;
  } cases[] = {{79.9, SystemColors::green()}, {80, SystemColors::orange()}, {94.99, SystemColors::orange()},
               {95, SystemColors::red()}, {std::nan(""), SystemColors::red()}};
  for (const auto& c : cases) EXPECT_EQ(TemperatureDetail::level(c.celsius), c.color) << c.celsius;
  // The values follow the order of the rows. 50 and 31 are present yet get no swatch, so a missing
  // swatch there means that the sensor has no level, not that it has no reading. 96 is past the
  // limit of 95 and gets red.
  auto some = TemperatureDetail::rows(Temperatures{std::nullopt, 50, 96, 40, 31}, "en");
  EXPECT_EQ(some[0].value, kAbsent);
  EXPECT_FALSE(some[1].swatch);
  EXPECT_EQ(some[2].swatch, SystemColors::red());
  EXPECT_EQ(some[4].value, QString::fromStdString(MetricFormat::celsius(31, "en")));
  EXPECT_FALSE(some[4].swatch);
}

TEST(CPUDetail, UptimeFollowsTheMinuteAndTheLocaleFromOneCallToTheNext) {
  // The order matters, as a text kept from the call before must not leak into the next. 3541 s and
  // 3580 s are both in minute 59, and seconds are cut off, not rounded. 3605 s and 3610 s are in
  // the same minute as 3600 s, so only the locale changes there. 3661 s starts minute 61.
  const struct {
    double seconds;
    const char* locale;
    const char* text;
  } calls[] = {{59 * 60 + 1, "en", "59 minutes"}, {59 * 60 + 40, "en", "59 minutes"}, {3600, "en", "1 hour"},
               {3600 + 5, "de", "1 Stunde"},      {3600 + 10, "en", "1 hour"},        {3600 + 61, "en", "1 hour, 1 minute"}};
  for (const auto& call : calls)
    EXPECT_EQ(CPUDetail::uptimeText(call.seconds, call.locale), call.text) << call.seconds << " " << call.locale;
}

TEST(CPUDetail, RingsRowsAndAbsentValues) {
  DetailInputs inputs;
  inputs.hardware.clusters = {{"Performance", 4, 4510}, {"Efficiency", 4, std::nullopt}};
  // The two shares add up to 1.1, more than the whole processor, so usage must stop at 100 % and
  // idle at 0 instead of going negative.
  inputs.reading.cpu = CPULoad{0.6, 0.5, std::vector<double>(8, 0.5)};
  inputs.reading.temperatures = Temperatures{79.6, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // 273,659 seconds: 3 days are 259,200, 4 hours are 14,400, and the last 59 seconds are dropped
  // from the text.
  auto model = CPUDetail::model(inputs, {12.0, 1.5, 0.25}, 3 * 86400 + 4 * 3600 + 59);
  EXPECT_EQ(model.usage.text, percent(1));
  EXPECT_EQ(row(model.details, "Idle")->value, percent(0));
  // The text rounds 79.6 up to 80, yet the ring stays blue instead of the orange that
  // TemperatureDetail::level gives from 80 on.
  EXPECT_EQ(model.temperature.text, "80°C");
  EXPECT_EQ(model.temperature.segments[0].color, SystemColors::blue());
  EXPECT_EQ(model.load.segments[0].fraction, 1);  // 12 on 8 cores is capped
  // The cap is for the ring alone: the text keeps the real load of 12.
  EXPECT_EQ(model.load.text, "12.00");
  EXPECT_EQ(model.loadAverage[1].value, "1.50");
  EXPECT_EQ(row(model.details, "Uptime")->value, "3 days, 4 hours");
  EXPECT_EQ(row(model.details, "Performance cores")->value, percent(0.5));
  // The count is the sum over the clusters, 4 + 4. A cluster's frequency is given in MHz, so 4510
  // reads as 4.51 GHz, and without one the "up to" part is left out.
  EXPECT_EQ(row(model.hardware, "Cores")->value, "8");
  EXPECT_EQ(row(model.hardware, "Efficiency cores")->value, "4 cores");
  EXPECT_EQ(row(model.hardware, "Performance cores")->value, "4 cores, up to 4.51 GHz");
  // One kind of core, as most Linux machines report: the model, the count, and how fast they go.
  DetailInputs uniform;
  uniform.hardware.chip = "AMD Ryzen 7 5800X";
  // A cluster without a name gets no row of its own. Its frequency moves to a "Maximum frequency"
  // row, which makes three rows here and two once the frequency is unknown.
  uniform.hardware.clusters = {{"", 1, 4850}};
  auto one = CPUDetail::model(uniform, {}, 0);
  ASSERT_EQ(one.hardware.size(), 3u);
  EXPECT_EQ(one.hardware[0].label, "Model");
  EXPECT_EQ(one.hardware[0].value, "AMD Ryzen 7 5800X");
  EXPECT_EQ(row(one.hardware, "Cores")->value, "1");
  EXPECT_EQ(row(one.hardware, "Maximum frequency")->value, "4.85 GHz");
  uniform.hardware.clusters = {{"", 8, std::nullopt}};
  EXPECT_EQ(CPUDetail::model(uniform, {}, 0).hardware.size(), 2u);
  EXPECT_EQ(model.coreColors.size(), 8u);
  EXPECT_EQ(model.coreColors.front(), SystemColors::indigo());  // the last cluster's processors come first

  DetailInputs bare;  // no processor part, no temperatures, no load averages
  // An uptime below a minute is still a value, so it reads "0 minutes" and not a dash. The core
  // count is likewise 0 when there are no clusters.
  auto empty = CPUDetail::model(bare, {}, 59);
  EXPECT_EQ(empty.usage.text, kAbsent);
  EXPECT_EQ(empty.temperature.text, kAbsent);
  EXPECT_EQ(empty.load.text, kAbsent);
  EXPECT_TRUE(empty.coreValues.empty());
  EXPECT_EQ(row(empty.details, "System")->value, kAbsent);
  EXPECT_EQ(row(empty.details, "Uptime")->value, "0 minutes");
  for (const auto& r : empty.loadAverage) EXPECT_EQ(r.value, kAbsent);
  EXPECT_EQ(row(empty.hardware, "Cores")->value, "0");

  // Here NaN counts as no reading and gives a dash, while TemperatureDetail::level colours it red.
  inputs.reading.temperatures->cpu = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(CPUDetail::model(inputs, {}, 0).temperature.text, kAbsent);
  // A temperature above the ring's scale fills it once and goes no further.
  inputs.reading.temperatures->cpu = 120;
  EXPECT_EQ(CPUDetail::model(inputs, {}, 0).temperature.segments[0].fraction, 1);
  EXPECT_EQ(CPUDetail::clusterColor(3), SystemColors::teal());
}

TEST(GPUDetail, RingsAndRows) {
  DetailInputs inputs;
  // The values are device, renderer and tiler, in that order. 0.92 is over the red limit of 0.9.
  inputs.reading.gpuDetail = GPUUtilization{0.92, std::nullopt, std::nullopt};
  auto model = GPUDetail::model(inputs);
  EXPECT_EQ(model.device.segments[0].color, SystemColors::red());
  // Quantities the driver does not report are left out, not dashed.
  EXPECT_FALSE(model.renderer);
  EXPECT_FALSE(model.tiler);
  EXPECT_FALSE(row(model.details, "Renderer utilization"));
  EXPECT_EQ(row(model.details, "Model")->value, kAbsent);  // the processor's name is no graphics model
  // The model built above keeps the old inputs, so the name shows only in a newly built one; the
  // checks on `model` below still see a card without a name.
  inputs.hardware.gpuName = "NVIDIA Corporation GA102 [GeForce RTX 3080]";
  EXPECT_EQ(row(GPUDetail::model(inputs).details, "Model")->value,
            QStringLiteral("NVIDIA Corporation GA102 [GeForce RTX 3080]"));
  // Two kinds of absence: the core count keeps its row with a dash, while the frequency row
  // disappears.
  EXPECT_EQ(row(model.details, "Cores")->value, kAbsent);
  EXPECT_FALSE(row(model.details, "Max frequency"));
  EXPECT_EQ(model.details.back().label, "Utilization");
  inputs.reading.gpuDetail = GPUUtilization{0.5, 0.25, 0.75};
  const auto reported = GPUDetail::model(inputs);
  ASSERT_TRUE(reported.renderer);
  EXPECT_EQ(reported.renderer->text, percent(0.25));
  EXPECT_EQ(row(reported.details, "Tiler utilization")->value, percent(0.75));
  // Both limits are inclusive: exactly 0.7 is already orange and exactly 0.9 already red.
  EXPECT_EQ(GPUDetail::utilizationColor(0.7), SystemColors::orange());
  EXPECT_EQ(GPUDetail::utilizationColor(0.9), SystemColors::red());
  // Without any graphics reading the main utilization row stays, with a dash, unlike the renderer
  // and tiler rows.
  EXPECT_EQ(row(GPUDetail::model(DetailInputs{}).details, "Utilization")->value, kAbsent);
}

TEST(MemoryDetail, CompositionOfMemory) {
  DetailInputs inputs;
  // Used memory is the app, kernel and compressed parts: 6 + 3 + 1 = 10 of 16 GiB, or 0.625. The 2
  // GiB that follow are not counted as used, so free is 16 - 10 = 6 GiB.
  inputs.reading.memory = MemoryUsage{16 * kGiB, 6 * kGiB, 3 * kGiB, 1 * kGiB, 2 * kGiB, 0, 0.3,
                                      MemoryPressureLevel::normal};
  auto model = MemoryDetail::model(inputs);
  EXPECT_EQ(model.usedRow.value, bytes(10 * kGiB) + " / " + bytes(16 * kGiB));
  EXPECT_EQ(model.used.text, percent(0.625));
  // 6/16 and 1/16 are exact in binary, so plain equality is enough for these doubles.
  EXPECT_EQ(model.used.segments[0].fraction, 0.375);
  EXPECT_EQ(model.used.segments[2].fraction, 0.0625);
  EXPECT_EQ(row(model.rows, "Free")->value, bytes(6 * kGiB));
  EXPECT_EQ(row(model.rows, "Memory pressure")->value, percent(0.3));
  EXPECT_EQ(row(model.rows, "Kernel")->value, bytes(3 * kGiB));
  EXPECT_EQ(row(model.rows, "Compressed")->value, bytes(1 * kGiB));
  // A machine without zram or zswap has no compressed memory: the row is left out.
  inputs.reading.memory->compresses = false;
  inputs.reading.memory->compressed = 0;
  EXPECT_FALSE(row(MemoryDetail::model(inputs).rows, "Compressed"));
  inputs.reading.memory->compresses = true;

  // Parts that exceed the total: compressed is still 0 from above, so used is 20 + 3 = 23 of 16
  // GiB. Free must stop at 0, as an unsigned difference would wrap to a huge number, and the text
  // stops at 100 %. The segment itself is not capped: 20/16 gives 1.25.
  inputs.reading.memory->app = 20 * kGiB;
  auto over = MemoryDetail::model(inputs);
  EXPECT_EQ(row(over.rows, "Free")->value, bytes(0));
  EXPECT_EQ(over.used.text, percent(1));
  EXPECT_GT(over.used.segments[0].fraction, 1);

  // A total of zero must give a fraction of 0, where a plain division would give NaN.
  MemoryUsage zero{};
  EXPECT_EQ(MemoryDetail::usedSegments(zero)[0].fraction, 0);
  EXPECT_FALSE(MemoryDetail::model(DetailInputs{}).hasMemory);
}

TEST(DiskDetail, VolumeCard) {
  // Disk sizes here use decimal gigabytes, unlike the binary units of the memory test.
  constexpr uint64_t kGB = 1'000'000'000;
  DetailInputs inputs;
  inputs.reading.disk = DiskUsage{500 * kGB, 100 * kGB, std::nullopt, std::nullopt};
  auto model = DiskDetail::model(inputs, "Data");
  // (500 - 100) / 500. Unlike the memory fractions, 0.8 has no exact binary form, so the
  // comparison allows for rounding.
  EXPECT_DOUBLE_EQ(model.usedFraction, 0.8);
  EXPECT_EQ(model.usageColor, SystemColors::orange());
  EXPECT_EQ(model.freeText, "Free " + fileBytes(100 * kGB) + " of " + fileBytes(500 * kGB));
  EXPECT_EQ(model.percentText, percent(0.8));
  // A missing rate counts as 0, while a missing temperature stays absent.
  EXPECT_EQ(model.readRate, 0);
  EXPECT_FALSE(model.temperature);
  // The used shares are 0.7 and 0.9, each exactly on its limit and so already in the higher
  // colour. More space available than the total, or a total of zero, must count as unused and give
  // blue; an unsigned 100 - 200 would wrap and look full.
  struct Case {
    uint64_t total, available;
    QColor color;
  } cases[] = {{100, 30, SystemColors::orange()}, {100, 10, SystemColors::red()}, {100, 200, SystemColors::blue()},
               {0, 0, SystemColors::blue()}};
  for (const auto& c : cases) EXPECT_EQ(DiskDetail::usageColor({c.total, c.available}), c.color) << c.total;
  EXPECT_EQ(DiskDetail::usedFraction({0, 0}), 0);
  EXPECT_FALSE(DiskDetail::model(DetailInputs{}, "x").hasDisk);
}

TEST(DiskDetail, RootVolumeNameIsTheRootsLabelOrFallsBack) {
  test::qtApp();
  test::FakeVolumeLabels labels;
  // A label on another mount must not be taken for the root's.
  labels.labels["/home"] = "Home";
  EXPECT_EQ(DiskDetail::rootVolumeName(labels), "Filesystem Root");
  labels.labels["/"] = "Data Disk";
  EXPECT_EQ(DiskDetail::rootVolumeName(labels), "Data Disk");
}

TEST(ProcessTable, FormatsEachMetricsValues) {
  // No list yet means loading; a list that came back empty means there is nothing to show.
  EXPECT_EQ(ProcessTable::body(std::nullopt), ProcessTable::Body::loading);
  EXPECT_EQ(ProcessTable::body(std::vector<ProcessUsage>{}), ProcessTable::Body::empty);
  auto cpu = ProcessTable::texts({1, "make", 12.34, std::nullopt}, SystemMetric::cpu, "en");
  EXPECT_EQ(cpu.values, std::vector<QString>{"12.3%"});
  EXPECT_EQ(ProcessTable::texts({1, "idle", 0, std::nullopt}, SystemMetric::gpu, "en").values[0], "0.0%");
  EXPECT_EQ(ProcessTable::texts({1, "x", 12.34, std::nullopt}, SystemMetric::cpu, "de").values[0], "12,3%");
  // A negative amount of memory becomes 0 before it is formatted, as converting a negative double
  // to an unsigned count is undefined in C++. NaN gives a dash.
  EXPECT_EQ(ProcessTable::texts({1, "x", -5, std::nullopt}, SystemMetric::memory, "en").values[0], bytes(0));
  EXPECT_EQ(ProcessTable::texts({1, "x", std::nan(""), std::nullopt}, SystemMetric::memory, "en").values[0], kAbsent);
  // Disk shows two columns. 1500 bytes read as 1.5 K/s, in steps of 1000, and a missing second
  // value counts as 0, not as a dash.
  auto disk = ProcessTable::texts({1, "rsync", 1500, std::nullopt}, SystemMetric::disk, "en");
  EXPECT_EQ(disk.values, (std::vector<QString>{"1.5 K/s", "0 B/s"}));
}

// Only the disk list is cut to the user's own processes, and not for root, who reads them all.
TEST(ProcessTable, NotesOwnProcessesOnlyWhereTheListIsCut) {
  struct Case {
    SystemMetric metric;
    // The user id; 0 is root.
    std::uint32_t user;
    bool note;
  };
  for (const Case& c : {Case{SystemMetric::disk, 1000, true}, Case{SystemMetric::disk, 0, false},
                        Case{SystemMetric::network, 1000, false}, Case{SystemMetric::cpu, 1000, false},
                        Case{SystemMetric::memory, 1000, false}, Case{SystemMetric::cpu, 0, false}}) {
    EXPECT_EQ(TopProcessesSection::showsOwnProcessesNote(c.metric, c.user), c.note)
        << displayName(c.metric) << " as user " << c.user;
  }
}

// The rows shown follow each list, as it grows, changes in place and shrinks.
TEST(ProcessTable, ShowsEachNewListOfTheFeed) {
  test::qtApp();
  ProcessTable table;
  // The table is never shown, so isVisible() would be false for every row. isVisibleTo(&table)
  // tells instead whether a row would appear if the table did, which leaves out rows that are
  // hidden. Names come in child order and must match the order of the list.
  const auto shownNames = [&table] {
    std::vector<QString> names;
    for (auto* row : table.findChildren<QWidget*>()) {
      if (row->isVisibleTo(&table) && !row->accessibleName().isEmpty()) names.push_back(row->accessibleName());
    }
    return names;
  };
  const auto list = [](std::initializer_list<const char*> names) {
    std::vector<ProcessUsage> processes;
    for (const char* name : names) processes.push_back({1, name, 1.0, std::nullopt});
    return processes;
  };
  // One table goes through all the steps: same length with other names, longer, shorter, empty,
  // then filled again. A row left over from a longer list, or one that kept its old name, makes a
  // step fail.
  const struct {
    std::vector<ProcessUsage> processes;
    std::vector<QString> shown;
  } steps[] = {
      {list({"make", "cc1plus"}), {"make", "cc1plus"}},
      {list({"ld", "make"}), {"ld", "make"}},
      {list({"ld", "make", "ninja"}), {"ld", "make", "ninja"}},
      {list({"bash"}), {"bash"}},
      {{}, {}},
      {list({"vesk", "Xorg"}), {"vesk", "Xorg"}},
  };
  for (const auto& step : steps) {
    table.set(step.processes, SystemMetric::cpu, "en");
    EXPECT_EQ(shownNames(), step.shown);
    EXPECT_EQ(table.rows().size(), step.shown.size());
  }
}

TEST(DetailViews, DrawWithoutAnyData) {
  test::qtApp();
  const DetailInputs empty;
  CPUDetail cpu;
  GPUDetail gpu;
  MemoryDetail memory;
  DiskDetail disk(std::make_shared<test::FakeVolumeLabels>());
  TemperatureDetail temperature;
  // The list type is spelled out because the five addresses have different types and the compiler
  // could not deduce a common one.
  for (MetricContent* view : std::initializer_list<MetricContent*>{&cpu, &gpu, &memory, &disk, &temperature}) {
    view->apply(empty);
    // The height is asked for after apply(), once the view has its content. grab() then paints
    // without a window on screen, which runs the drawing code with nothing to draw.
    view->resize(272, view->sizeHint().height());
    EXPECT_FALSE(view->grab().isNull());
  }
}

// Both window buttons are always there, with or without a disk; each opens its window through
// the function it was given and stays disabled without one.
TEST(DiskDetail, TheCleanupAndUninstallButtons) {
  test::qtApp();
  int cleanups = 0;
  // The second function is left unset, so one button must work while the other stays disabled.
  DiskDetail given(std::make_shared<test::FakeVolumeLabels>(), {[&] { ++cleanups; }, nullptr});
  given.apply(DetailInputs{});
  auto* cleanup = given.findChild<QPushButton*>(QStringLiteral("cleanup"));
  auto* uninstall = given.findChild<QPushButton*>(QStringLiteral("uninstall"));
  ASSERT_TRUE(cleanup && uninstall);
  EXPECT_EQ(cleanup->text(), QStringLiteral("Cleanup\u2026"));
  EXPECT_EQ(uninstall->text(), QStringLiteral("Uninstall applications\u2026"));
  EXPECT_TRUE(cleanup->isEnabled());
  EXPECT_FALSE(uninstall->isEnabled());
  cleanup->click();
  cleanup->click();
  EXPECT_EQ(cleanups, 2);

  int uninstalls = 0;
  DiskDetail both(std::make_shared<test::FakeVolumeLabels>(), {[] {}, [&] { ++uninstalls; }});
  // click() does nothing on a disabled button, so the count also proves that this one is enabled.
  both.findChild<QPushButton*>(QStringLiteral("uninstall"))->click();
  EXPECT_EQ(uninstalls, 1);
  DiskDetail none(std::make_shared<test::FakeVolumeLabels>());
  EXPECT_FALSE(none.findChild<QPushButton*>(QStringLiteral("cleanup"))->isEnabled());
}

// The uninstaller is offered only once its check found an application: each showing asks again,
// off the main thread, and the button follows the answer.
TEST(DiskDetail, TheUninstallButtonShowsOnlyWhileTheCheckFindsApplications) {
  test::qtApp();
  // The check runs on another thread, so both values are atomic, and it holds its own shared
  // copies, which stay alive even if it ends after the test.
  auto found = std::make_shared<std::atomic<bool>>(false);
  auto asked = std::make_shared<std::atomic<int>>(0);
  DiskDetail disk(std::make_shared<test::FakeVolumeLabels>(),
                  {[] {}, [] {}, [found, asked](std::stop_token) {
                     ++*asked;
                     return found->load();
                   }});
  auto* uninstall = disk.findChild<QPushButton*>(QStringLiteral("uninstall"));
  disk.show();
  ASSERT_TRUE(test::waitUntil([&] { return *asked == 1; }));
  // The count rises before the check returns, so the event loop runs once more to let an answer
  // already queued reach the button.
  QCoreApplication::processEvents();
  EXPECT_FALSE(uninstall->isVisible());
  disk.hide();
  *found = true;
  // The answer is changed while the view is hidden, so only a new check, started by this showing,
  // can reveal the button. The count of 2 below means one check for each showing.
  disk.show();
  ASSERT_TRUE(test::waitUntil([&] { return uninstall->isVisible(); }));
  EXPECT_EQ(*asked, 2);
  EXPECT_TRUE(disk.findChild<QPushButton*>(QStringLiteral("cleanup"))->isVisible());

  // Without a check there is no answer to wait for, and the button is visible at once.
  DiskDetail unchecked(std::make_shared<test::FakeVolumeLabels>(), {[] {}, [] {}});
  unchecked.show();
  EXPECT_TRUE(unchecked.findChild<QPushButton*>(QStringLiteral("uninstall"))->isVisible());
}

}  // namespace
}  // namespace vesk
