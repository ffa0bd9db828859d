/*
 * Pins down what the detail popover displays and how it reacts. Static helpers for speed test,
 * network and placement are called with plain values and their exact texts or rectangles compared.
 * The tests that build a section or a controller start the Qt application first, then drive the
 * object through injected callbacks, so no real measurement or monitor is needed.
 */
#include <gtest/gtest.h>


#include "App/System/Detail/DetailPopoverController.h"
#include "App/System/Detail/MetricDetailView.h"
#include "App/System/Detail/NetworkDetail.h"
#include "App/System/Detail/SpeedTestSection.h"
#include "App/System/ProcessFeed.h"
#include "Core/System/MetricFormat.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

// En dash that the rows are expected to show when a value is missing.
const QString kAbsent = QStringLiteral("\u2013");

// A monitor stand-in: inputs become available when the test says so.
class FakeSource : public DetailSource {
 public:
  std::optional<DetailInputs> ready;
  std::function<void()> changed;
  std::optional<DetailInputs> inputs(SystemMetric) const override { return ready; }
  void observe(QObject*, std::function<void()> callback) override { changed = std::move(callback); }
  void publish(DetailInputs inputs) {
    // Stored before the callback runs, so an observer that calls inputs() from it already sees the
    // new value.
    ready = std::move(inputs);
    if (changed) changed();
  }
};

TEST(SpeedTestSection, StatesFollowRunsFailuresAndCancellation) {
  SpeedTestState state;
  EXPECT_EQ(SpeedTestSection::buttonText(state), "Run speed test");
  state.started();
  EXPECT_EQ(SpeedTestSection::buttonText(state), "Measuring\u2026 (about 20 s)");
  // An empty result means failure. With no earlier result to fall back on, the failure text shows
  // and the button returns to its first label.
  state.finished(std::nullopt);
  EXPECT_TRUE(SpeedTestSection::showsFailure(state));
  EXPECT_EQ(SpeedTestSection::buttonText(state), "Run speed test");
  state.started();
  state.finished(SpeedTestResult{812.5e6, 40e6, 812.5, 12});
  EXPECT_FALSE(SpeedTestSection::showsFailure(state));
  EXPECT_EQ(SpeedTestSection::buttonText(state), "Run again");
  auto rows = SpeedTestSection::rows(state, "en");
  // An assertion rather than an expectation, because the lines below index into the rows.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].value, QString::fromStdString(SpeedTestParser::megabits(812.5e6, "en")));
  // 812.5 must round up to 813; rounding halves to even would give 812.
  EXPECT_EQ(rows[2].value, "813 RPM");
  EXPECT_EQ(rows[3].value, "12.0 ms");
  state.started();
  state.finished(std::nullopt);  // a failure keeps the earlier rows and shows no failure text
  EXPECT_TRUE(state.failed);
  EXPECT_FALSE(SpeedTestSection::showsFailure(state));
  EXPECT_EQ(SpeedTestSection::rows(state, "en").size(), 4u);
  // Missing values are treated differently by row: the absent first value keeps its row with a
  // dash, while the absent last one drops its row, leaving three instead of four.
  SpeedTestState partial;
  partial.finished(SpeedTestResult{std::nullopt, 5e6, 812.4, std::nullopt});
  auto two = SpeedTestSection::rows(partial, "en");
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[0].value, kAbsent);
  EXPECT_EQ(two[2].value, "812 RPM");
}

TEST(SpeedTestSection, CancellingEndsTheProgressLine) {
  test::qtApp();
  struct Running : SpeedTest::Running {
    // Points at the test's flag, so the outcome can still be read if the section has already
    // released this handle.
    bool* cancelled;
    explicit Running(bool* flag) : cancelled(flag) {}
    void cancel() override { *cancelled = true; }
  };
  bool cancelled = false;
  std::function<void(std::optional<SpeedTestResult>)> finish;
  SpeedTestSection section("en");
  section.setStart([&](auto done) {
    // The completion callback is held but not called, so the change of state checked below has to
    // come from cancel() itself.
    finish = std::move(done);
    return std::make_unique<Running>(&cancelled);
  });
  section.run();
  EXPECT_TRUE(section.state().isRunning);
  section.cancel();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(section.state().isRunning);
  EXPECT_FALSE(section.state().failed);
  EXPECT_EQ(SpeedTestSection::buttonText(section.state()), "Run speed test");
}

TEST(NetworkDetail, InterfaceAndConnectionTexts) {
  EXPECT_EQ(NetworkDetail::interfaceName({}), kAbsent);
  // A kind without an interface name still counts as absent; a name without a kind is shown alone.
  EXPECT_EQ(NetworkDetail::interfaceName({std::nullopt, "Wi-Fi"}), kAbsent);
  EXPECT_EQ(NetworkDetail::interfaceName({"wlp2s0", "Wi-Fi"}), "Wi-Fi (wlp2s0)");
  EXPECT_EQ(NetworkDetail::interfaceName({"eth0"}), "eth0");
  EXPECT_EQ(NetworkDetail::milliseconds(23.46, "en"), "23.5 ms");
  EXPECT_EQ(NetworkDetail::milliseconds(7, "en"), "7.0 ms");
  EXPECT_EQ(NetworkDetail::milliseconds(1234.5, "en"), "1,234.5 ms");

  DetailInputs inputs;  // no network part
  auto bare = NetworkDetail::model(inputs, {});
  // Without network data the rate falls back to zero, whereas totals and latency show the dash.
  EXPECT_EQ(bare.downloadRate, "0 B/s");
  EXPECT_EQ(bare.totals[0].value, kAbsent);
  EXPECT_FALSE(bare.linkUp);
  // Two rows without a signal strength; the -61 given below adds a third at index 2.
  EXPECT_EQ(bare.interface.size(), 2u);
  EXPECT_EQ(bare.latency[0].value, kAbsent);

  NetworkDetail::Facts facts;
  facts.interface = {"wlp2s0", "Wi-Fi", "aa:bb:cc:dd:ee:ff", std::nullopt, -61};
  facts.latency = 23.46;
  facts.jitter = 2;
  facts.publicIP = "203.0.113.9";
  inputs.reading.network = NetworkUsage{1500, 12, 2048, std::nullopt};
  inputs.isOnline = true;
  auto full = NetworkDetail::model(inputs, facts);
  EXPECT_EQ(full.downloadRate, "1.5 K/s");
  EXPECT_FALSE(full.linkUp);  // a name without a local address is down
  // Follows isOnline, independently of linkUp, which is false here.
  EXPECT_TRUE(full.internetUp);
  EXPECT_EQ(full.totals[1].value, QString::fromStdString(MetricFormat::bytes(2048, "en")));
  EXPECT_EQ(full.interface[2].value, "-61 dBm");
  EXPECT_EQ(full.address[1].value, "203.0.113.9");
  EXPECT_EQ(full.latency[0].value, "23.5 ms");
}

TEST(DetailPopover, PlacesThePopoverBelowTheItemInsideTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  // QRect::center() of the item gives x = (1000 + 1023) / 2 = 1011, and half the width of 300
  // taken off gives 861. The top is 24, the first row below the item.
  EXPECT_EQ(DetailPopoverController::placement({300, 500}, QRect(1000, 0, 24, 24), screen), QRect(861, 24, 300, 500));
  // Centring would put the left edge at 1761 and run past the screen, so the popover shifts left
  // until its last column is 1919.
  EXPECT_EQ(DetailPopoverController::placement({300, 500}, QRect(1900, 0, 24, 24), screen).right(), 1919);
  // There is no room under an item that ends at the screen's bottom, so the popover goes above it,
  // ending one row before the item's top at 1056.
  EXPECT_EQ(DetailPopoverController::placement({300, 500}, QRect(1000, 1056, 24, 24), screen).bottom(), 1055);
}

TEST(DetailPopover, ShowsTheSpinnerUntilTheMetricIsReadyThenTheContent) {
  test::qtApp();
  FakeSource source;
  // Declared before the controller, as is the source, so both outlive it and the hooks' references
  // stay valid.
  std::vector<std::string> calls;
  DetailPopoverController controller(
      source, nullptr,
      {[&](SystemMetric m) { calls.push_back("open " + std::string(rawName(m))); },
       [&](SystemMetric m) { calls.push_back("close " + std::string(rawName(m))); }});
  controller.show(SystemMetric::temperature, QRect(100, 0, 24, 24));
  ASSERT_NE(controller.view(), nullptr);
  EXPECT_EQ(controller.view()->width(), MetricDetailView::kWidth);
  EXPECT_TRUE(controller.view()->isShowingSpinner());
  source.publish(DetailInputs{});
  // Waits instead of checking at once, so the content may replace the spinner after publish() has
  // returned.
  EXPECT_TRUE(test::waitUntil([&] { return !controller.view()->isShowingSpinner(); }));
  controller.show(SystemMetric::temperature, std::nullopt);  // the same item again closes it
  EXPECT_EQ(controller.view(), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"open temperature", "close temperature"}));
}

}  // namespace
}  // namespace vesk
