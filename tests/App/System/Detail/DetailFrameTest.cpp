#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "App/System/Detail/MetricDetailView.h"
#include "App/System/Detail/NetworkDetail.h"
#include "App/System/Detail/SpeedTestSection.h"
#include "App/System/Detail/TopProcessesSection.h"
#include "App/System/MetricStatusItem.h"
#include "App/System/ProcessFeed.h"
#include "Core/System/MetricFormat.h"
#include "PlatformUI/Popover.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingStatusItem.h"
#include "tests/support/QuietMonitor.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

const QString kAbsent = QStringLiteral("\u2013");

// A monitor stand-in: inputs become available when the test says so.
class FakeSource : public DetailSource {
 public:
  std::optional<DetailInputs> ready;
  std::function<void()> changed;
  std::optional<DetailInputs> inputs(SystemMetric) const override { return ready; }
  void observe(QObject*, std::function<void()> callback) override { changed = std::move(callback); }
  void publish(DetailInputs inputs) {
    ready = std::move(inputs);
    if (changed) changed();
  }
};

TEST(SpeedTestSection, StatesFollowRunsFailuresAndCancellation) {
  SpeedTestState state;
  EXPECT_EQ(SpeedTestSection::buttonText(state), "Run speed test");
  state.started();
  EXPECT_EQ(SpeedTestSection::buttonText(state), "Measuring\u2026 (about 20 s)");
  state.finished({std::nullopt, Http::Error::Kind::cannotConnect});
  EXPECT_TRUE(SpeedTestSection::showsFailure(state));
  EXPECT_EQ(state.failure, Http::Error::Kind::cannotConnect);
  EXPECT_EQ(SpeedTestSection::buttonText(state), "Run speed test");
  state.started();
  state.finished({SpeedTestResult{812.5e6, 40e6, 812.5, 12}});
  EXPECT_FALSE(SpeedTestSection::showsFailure(state));
  EXPECT_EQ(SpeedTestSection::buttonText(state), "Run again");
  auto rows = SpeedTestSection::rows(state, "en");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].value, QString::fromStdString(SpeedTestParser::megabits(812.5e6, "en")));
  EXPECT_EQ(rows[2].value, "813 RPM");
  EXPECT_EQ(rows[3].value, "12.0 ms");
  state.started();
  state.finished({});  // a failure keeps the earlier rows and shows no failure text
  EXPECT_TRUE(state.failure);
  EXPECT_FALSE(SpeedTestSection::showsFailure(state));
  EXPECT_EQ(SpeedTestSection::rows(state, "en").size(), 4u);
  SpeedTestState partial;
  partial.finished({SpeedTestResult{std::nullopt, 5e6, 812.4, std::nullopt}});
  auto two = SpeedTestSection::rows(partial, "en");
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[0].value, kAbsent);
  EXPECT_EQ(two[2].value, "812 RPM");
}

TEST(SpeedTestSection, CancellingEndsTheProgressLine) {
  test::qtApp();
  struct Running : SpeedTest::Running {
    bool* cancelled;
    explicit Running(bool* flag) : cancelled(flag) {}
    void cancel() override { *cancelled = true; }
  };
  bool cancelled = false;
  SpeedTest::Done finish;
  SpeedTestSection section("en", [&](auto done) {
    finish = std::move(done);
    return std::make_unique<Running>(&cancelled);
  });
  section.run();
  EXPECT_TRUE(section.state().isRunning);
  section.cancel();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(section.state().isRunning);
  EXPECT_FALSE(section.state().failure);
  EXPECT_EQ(SpeedTestSection::buttonText(section.state()), "Run speed test");
}

// A failed run says why, as the other network errors do: offline, the test server can't be
// reached.
TEST(SpeedTestSection, AFailureSaysWhy) {
  test::qtApp();
  using Kind = Http::Error::Kind;
  const struct {
    Kind kind;
    const char* text;
  } cases[] = {
      {Kind::cannotConnect, "The test server can't be reached."},
      {Kind::timedOut, "The test server took too long to answer."},
      {Kind::insecure, "A secure connection to the test server could not be made."},
      {Kind::failed, "The speed test failed."},
  };
  for (const auto& c : cases) {
    SpeedTest::Done finish;
    SpeedTestSection section("en", [&](SpeedTest::Done done) {
      finish = std::move(done);
      return std::unique_ptr<SpeedTest::Running>();
    });
    section.run();
    finish({std::nullopt, c.kind});
    QStringList shown;
    for (const QLabel* label : section.findChildren<QLabel*>())
      if (label->isVisibleTo(&section) && !label->text().isEmpty()) shown << label->text();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.text))) << c.text << " in " << shown.join(" | ").toStdString();
  }
}

TEST(NetworkDetail, InterfaceAndConnectionTexts) {
  EXPECT_EQ(NetworkDetail::interfaceName({}), kAbsent);
  EXPECT_EQ(NetworkDetail::interfaceName({std::nullopt, "Wi-Fi"}), kAbsent);
  EXPECT_EQ(NetworkDetail::interfaceName({"wlp2s0", "Wi-Fi"}), "Wi-Fi (wlp2s0)");
  EXPECT_EQ(NetworkDetail::interfaceName({"eth0"}), "eth0");
  EXPECT_EQ(NetworkDetail::milliseconds(23.46, "en"), "23.5 ms");
  EXPECT_EQ(NetworkDetail::milliseconds(7, "en"), "7.0 ms");
  EXPECT_EQ(NetworkDetail::milliseconds(1234.5, "en"), "1,234.5 ms");

  DetailInputs inputs;  // no network part
  auto bare = NetworkDetail::model(inputs, {});
  EXPECT_EQ(bare.downloadRate, "0 B/s");
  EXPECT_EQ(bare.totals[0].value, kAbsent);
  EXPECT_FALSE(bare.linkUp);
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
  EXPECT_TRUE(full.internetUp);
  EXPECT_EQ(full.totals[1].value, QString::fromStdString(MetricFormat::fileBytes(2048, "en")));
  EXPECT_EQ(full.interface[2].value, "-61 dBm");
  EXPECT_EQ(full.address[1].value, "203.0.113.9");
  EXPECT_EQ(full.latency[0].value, "23.5 ms");
}

// The popover of a tray item at the bottom of the screen: it opens above the item with the
// spinner, then grows upwards when the content replaces the spinner, staying at its item.
TEST(DetailPopover, OpensAtItsItemWithTheSpinnerThenFollowsTheContentsSize) {
  test::qtApp();
  test::QuietMonitor quiet;
  FakeSource source;
  test::TestDesktop desktop;
  auto tray = std::make_unique<RecordingStatusItem>();
  RecordingStatusItem* trayItem = tray.get();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect anchor(available.left() + 100, available.bottom() - 23, 24, 24);
  trayItem->placedAt = anchor;
  MetricStatusItem item(SystemMetric::temperature, *quiet.monitor, std::move(tray),
                        MetricDetailView::factory(source, desktop.details()), std::make_shared<SystemClock>());
  Popover& popover = item.popover();

  trayItem->click();
  ASSERT_TRUE(popover.isVisible());
  QPointer<MetricDetailView> view = qobject_cast<MetricDetailView*>(popover.content());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->metric(), SystemMetric::temperature);
  EXPECT_TRUE(view->isShowingSpinner());
  EXPECT_TRUE(view->feed()->isRunning());
  EXPECT_EQ(popover.width(), MetricDetailView::kWidth);
  EXPECT_EQ(popover.pos(), Popover::placement(anchor, popover.size(), available));
  const int spinnerHeight = popover.height();

  source.publish(DetailInputs{});
  ASSERT_TRUE(test::waitUntil([&] { return !view->isShowingSpinner() && popover.height() != spinnerHeight; }));
  EXPECT_GT(popover.height(), spinnerHeight);
  EXPECT_EQ(popover.width(), MetricDetailView::kWidth);
  EXPECT_EQ(popover.size(), view->size());  // nothing clipped, no empty margin
  EXPECT_EQ(popover.geometry().bottom(), anchor.top() - 1 - Popover::kGap);
  EXPECT_TRUE(available.contains(popover.geometry()));

  // The same item again closes it; the view goes and its feed stopped with it.
  ProcessFeed* feed = view->feed();
  EXPECT_TRUE(feed->isRunning());
  QObject::connect(feed, &QObject::destroyed, [&] { feed = nullptr; });
  popover.hide();  // the click that closes a popup reaches it as a click outside
  EXPECT_EQ(popover.content(), nullptr);
  EXPECT_FALSE(feed->isRunning());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
  EXPECT_EQ(feed, nullptr);
}

// The system monitor button shows only where one is installed (or before the applications are
// known), and a start that fails says why under it.
TEST(DetailPopover, TheSystemMonitorButtonNeedsOneInstalledAndSaysWhyItDidNotOpen) {
  test::qtApp();
  test::TempHome home;
  FakeSource source;
  test::TestDesktop desktop;
  auto view = [&] { return std::make_unique<MetricDetailView>(SystemMetric::cpu, source, MetricDetailView::Dependencies{nullptr, desktop.handoff()}, nullptr); };
  auto button = [](MetricDetailView& v) { return v.findChild<QWidget*>(QStringLiteral("openSystemMonitor")); };
  auto failure = [](MetricDetailView& v) { return v.findChild<QLabel*>(QStringLiteral("systemMonitorFailure")); };

  desktop.catalog->catalog.reset();  // not read yet
  EXPECT_FALSE(button(*view())->isHidden());
  desktop.catalog->catalog = DesktopEntries::Catalog{};  // read: none installed
  EXPECT_TRUE(button(*view())->isHidden());

  test::writeText(home.root() / "data/applications/org.gnome.SystemMonitor.desktop",
                  "[Desktop Entry]\nType=Application\nName=System Monitor\nExec=gnome-system-monitor\n");
  desktop.catalog->catalog = DesktopEntries::Catalog::read({{}, {home.root() / "data"}, {}});
  auto installed = view();
  EXPECT_FALSE(button(*installed)->isHidden());
  *desktop.startsPrograms = false;
  installed->openSystemMonitor();
  EXPECT_FALSE(failure(*installed)->isHidden());
  EXPECT_TRUE(failure(*installed)->text().startsWith(QStringLiteral("The system monitor did not open")));
  *desktop.startsPrograms = true;
  installed->openSystemMonitor();
  EXPECT_TRUE(failure(*installed)->isHidden());
  EXPECT_EQ(desktop.started->back(), QStringList{"gnome-system-monitor"});
}

// Holds the uninstaller's checks until the test lets one answer; a check whose detail goes away
// stops waiting.
struct CheckGate {
  std::mutex mutex;
  std::condition_variable_any opened;
  int permits = 0;
  void release() {
    {
      std::lock_guard lock(mutex);
      ++permits;
    }
    opened.notify_all();
  }
  bool pass(std::stop_token stop) {
    std::unique_lock lock(mutex);
    if (!opened.wait(lock, stop, [&] { return permits > 0; })) return false;
    --permits;
    return true;
  }
};

// The Disk detail while it is open: the top processes come and go (an analysis that ends drops
// Vesk's own reading from the list), the disk's sensor drops out and comes back, and the
// uninstaller's check answers. The popover is held at its panel's edge, so any of them could
// move "Cleanup…" between the press and the release, or just before the press, and the click
// would do nothing. Against a bottom panel and a top one, the button stays where the user aims
// and each press and release there opens the cleanup.
TEST(DetailPopover, TheDiskButtonsStayUnderThePointerWhileTheDetailChanges) {
  test::qtApp();
  FakeSource source;
  test::TestDesktop desktop;
  int cleanups = 0;
  auto dependencies = desktop.details();
  auto gate = std::make_shared<CheckGate>();
  // There is an application to offer.
  dependencies.disk = {[&] { ++cleanups; }, [] {}, [gate](std::stop_token stop) { return gate->pass(stop); }};
  dependencies.processFeed = [](SystemMetric) { return std::unique_ptr<ProcessFeed>(); };  // the test sets the lists
  const auto makeDetail = MetricDetailView::factory(source, dependencies);
  const auto sample = [](bool sensor) {
    DetailInputs inputs;
    inputs.reading.disk = DiskUsage{500'000'000'000, 300'000'000'000, 1e6, 2e6};
    inputs.reading.temperatures = Temperatures{};
    if (sensor) inputs.reading.temperatures->ssd = 41;
    return inputs;
  };
  const auto processes = [](int count) {
    std::vector<ProcessUsage> list;
    for (int i = 0; i < count; ++i) list.push_back({100 + i, "worker-" + std::to_string(i), 4e6 - i, 1e5});
    return list;
  };
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* panel;
    QRect item;
  } panels[] = {
      {"bottom", QRect(available.left() + 200, available.bottom() - 23, 24, 24)},
      {"top", QRect(available.left() + 200, available.top(), 24, 24)},
  };
  for (const auto& panel : panels) {
    SCOPED_TRACE(panel.panel);
    Popover popover(nullptr, std::make_shared<ManualClock>());
    MetricDetailView* view = nullptr;
    ProcessTable* table = nullptr;
    const auto open = [&] {
      source.ready = sample(true);  // before the view: the last one's observer is gone
      view = static_cast<MetricDetailView*>(makeDetail(SystemMetric::disk));
      table = view->findChild<TopProcessesSection*>()->table();
      table->set(processes(3), SystemMetric::disk, "en");
      popover.setContent(view);
      popover.showAnchored(panel.item);
    };
    const auto button = [&](const char* name) { return view->findChild<QPushButton*>(QString::fromLatin1(name)); };
    // Every layout the change asked for has run.
    const auto settle = [&] {
      return test::processPostedEvents() && test::waitUntil([&] {
               return popover.size() == popover.sizeHint() && view->size() == popover.size();
             });
    };

    // The first opening learns that there is an application to offer.
    gate->release();
    open();
    ASSERT_TRUE(test::waitUntil([&] { return button("uninstall")->isVisible(); }));
    popover.hide();

    // Later openings show the button from the start; the check runs again and agrees.
    open();
    ASSERT_TRUE(settle());
    ASSERT_LT(popover.height(), popover.heightLimit());  // nothing scrolls: the popover itself would move
    QPushButton* cleanup = button("cleanup");
    const QPoint aim = cleanup->mapToGlobal(cleanup->rect().center());
    const QRect where(cleanup->mapToGlobal(QPoint(0, 0)), cleanup->size());
    const long holdersAfterCheck = gate.use_count() - 1;  // less the check that waits

    const struct {
      const char* what;
      std::function<void()> change;
    } changes[] = {
        {"the uninstaller's check agrees",
         [&] {
           gate->release();
           ASSERT_TRUE(test::waitForTasksHolding(gate, holdersAfterCheck));
         }},
        {"more processes", [&] { table->set(processes(8), SystemMetric::disk, "en"); }},
        {"fewer processes", [&] { table->set(processes(2), SystemMetric::disk, "en"); }},
        {"no process", [&] { table->set(processes(0), SystemMetric::disk, "en"); }},
        {"processes again", [&] { table->set(processes(5), SystemMetric::disk, "en"); }},
        {"the sensor drops out", [&] { source.publish(sample(false)); }},
        {"the sensor is back", [&] { source.publish(sample(true)); }},
    };
    for (const auto& c : changes) {
      SCOPED_TRACE(c.what);
      const int before = cleanups;
      // The window system sends the press to the widget under the pointer and the release to
      // the same widget, where the pointer is then.
      QWidget* target = popover.childAt(popover.mapFromGlobal(aim));
      ASSERT_NE(target, nullptr);
      const auto send = [&](QEvent::Type type) {
        const QPointF local = target->mapFromGlobal(QPointF(aim));
        QMouseEvent event(type, local, QPointF(aim), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
      };
      send(QEvent::MouseButtonPress);
      c.change();
      ASSERT_TRUE(settle());
      send(QEvent::MouseButtonRelease);
      EXPECT_EQ(QRect(cleanup->mapToGlobal(QPoint(0, 0)), cleanup->size()), where);
      EXPECT_EQ(cleanups, before + 1);
    }
    EXPECT_TRUE(button("uninstall")->isVisible());
    popover.hide();
  }
}

}  // namespace
}  // namespace vesk
