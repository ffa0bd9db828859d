#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <algorithm>

#include "App/OverviewPopover.h"
#include "App/StatusItemController.h"
#include "App/Websites/WebsiteMonitor.h"
#include "tests/support/FakeWebsiteCloud.h"
#include "tests/support/FakeMotionPreference.h"
#include "tests/support/FakeOverviewModel.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/RecordingStatusItem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Section = OverviewPopover::Section;

const Dates::Date kNow = Dates::fromSecondsSince1970(1'800'000'000);

UsageSnapshot snapshotWithPeak(std::optional<double> percent, bool failing = false) {
  ProviderUsage usage;
  usage.provider = Provider::claude;
  usage.updatedAt = kNow - 10s;
  if (percent) usage.windows.push_back(UsageWindow{"claude-5h", 300, std::nullopt, *percent, std::nullopt});
  if (failing) {
    usage.error = "The Claude usage could not be read.";
    usage.updatedAt = std::nullopt;
  }
  return UsageSnapshot{{usage}};
}

TEST(StatusItemControllerTest, BadgeShowsAttentionFirstThenAHighPeak) {
  struct Case {
    const char* name;
    std::optional<UsageSnapshot> snapshot;
    const char* badge;
    const char* accessibility;
  };
  const Case cases[] = {
      {"no snapshot", std::nullopt, "", "Vesk"},
      {"attention wins", snapshotWithPeak(95, true), "!", "Vesk, peak usage 95%"},
      {"exactly 70", snapshotWithPeak(70), "70%", "Vesk, peak usage 70%"},
      {"below 70", snapshotWithPeak(69), "", "Vesk, peak usage 69%"},
      {"no windows", snapshotWithPeak(std::nullopt), "", "Vesk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusItemController::badge(c.snapshot, kNow, "en").toStdString(), c.badge) << c.name;
    EXPECT_EQ(StatusItemController::accessibilityText(c.snapshot, "en").toStdString(), c.accessibility) << c.name;
  }
}

TEST(StatusItemControllerTest, OverviewSectionsFollowTheUpdateStateAndTheHooksHint) {
  using State = OverviewPopover::State;
  EXPECT_EQ(OverviewPopover::sections(State{UpdateDecision::Kind::required, true, true, true}),
            (std::vector<Section>{Section::title, Section::updateRequired, Section::appButtons}));
  EXPECT_EQ(OverviewPopover::sections(State{UpdateDecision::Kind::available, false, false, true}),
            (std::vector<Section>{Section::title, Section::updateAvailable, Section::waitingForData, Section::appButtons}));
  EXPECT_EQ(OverviewPopover::sections(State{UpdateDecision::Kind::upToDate, true, true, true}),
            (std::vector<Section>{Section::title, Section::usage, Section::codexHooksHint, Section::appButtons}));
  // The what's-new banner follows the update banner, and gives way to a required update.
  EXPECT_EQ(OverviewPopover::sections(State{UpdateDecision::Kind::available, true, false, false, false, true}),
            (std::vector<Section>{Section::title, Section::updateAvailable, Section::whatsNew, Section::usage,
                                  Section::appButtons}));
  EXPECT_EQ(OverviewPopover::sections(State{UpdateDecision::Kind::required, true, false, false, false, true}),
            (std::vector<Section>{Section::title, Section::updateRequired, Section::appButtons}));
  // A snapshot without a provider: neither agent is installed, said in place of the wait.
  EXPECT_EQ(OverviewPopover::sections(State{UpdateDecision::Kind::upToDate, false, false, false, false, false, true}),
            (std::vector<Section>{Section::title, Section::noAgents, Section::appButtons}));
}

struct Harness {
  test::FakeOverviewModel model;
  test::FakeMotionPreference motion;
  ManualScheduler redraws;
  int settingsOpened = 0, quits = 0;
  RecordingStatusItem* item = nullptr;
  std::unique_ptr<StatusItemController> status;

  explicit Harness(WebsiteMonitor* websites = nullptr) {
    test::qtApp();
    auto recording = std::make_unique<RecordingStatusItem>();
    item = recording.get();
    status = std::make_unique<StatusItemController>(
        model, std::move(recording),
        StatusItemController::Dependencies{
            &motion, std::make_shared<SystemClock>(),
            OverviewPopover::Dependencies{[this] { ++settingsOpened; }, [this] { ++quits; },
                                          {[] {}, [](const QUrl&) {}}, {}, &redraws},
            websites});
  }

  // The visible window that holds the overview.
  static QWidget* overviewWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->findChild<OverviewPopover*>()) return top;
    return nullptr;
  }
};

TEST(StatusItemControllerTest, AnimatesPreRenderedFramesAndRedrawsOnlyOnChange) {
  Harness h;
  EXPECT_TRUE(h.item->visible);
  EXPECT_TRUE(h.status->isAnimating());
  EXPECT_EQ(h.item->toolTip, QStringLiteral("Vesk"));
  const QImage plain = h.item->image();
  ASSERT_FALSE(plain.isNull());
  EXPECT_EQ(plain.size(), QSize(StatusItem::kSinglePictureSide, StatusItem::kSinglePictureSide));

  const size_t before = h.item->images.size();
  h.model.publish(snapshotWithPeak(80));
  test::processEvents();
  EXPECT_EQ(h.item->toolTip, QStringLiteral("Vesk, peak usage 80%"));
  EXPECT_EQ(h.item->label, QStringLiteral("80%"));  // for hosts that show labels
  // The loop starts again from its first frame, now with the badge.
  const QImage badged = SparkleIcon::picture({QStringLiteral("80%"), SparkleIcon::Dot::none}, 0.0,
                                             StatusItem::kSinglePictureSide);
  EXPECT_NE(std::find(h.item->images.begin() + static_cast<std::ptrdiff_t>(before), h.item->images.end(), badged),
            h.item->images.end());

  h.status->invalidate();
  EXPECT_FALSE(h.status->isAnimating());
  EXPECT_FALSE(h.item->visible);
}

// A desktop that asks apps to hold still gets the resting picture, and the animation again
// once it no longer asks.
TEST(StatusItemControllerTest, HoldsStillWhileTheDesktopAsksForLessMotion) {
  Harness h;
  ASSERT_TRUE(h.status->isAnimating());
  h.motion.set(true);
  EXPECT_FALSE(h.status->isAnimating());
  const QImage resting = h.item->image();
  ASSERT_FALSE(resting.isNull());
  h.model.publish(snapshotWithPeak(80));
  test::processEvents();
  EXPECT_FALSE(h.status->isAnimating());
  EXPECT_NE(h.item->image(), resting);  // the badge is drawn on the resting picture too
  h.motion.set(false);
  EXPECT_TRUE(h.status->isAnimating());
}

// A panel that fetches and redraws every new picture (a StatusNotifierItem host) gets the
// resting sparkle; the loop runs while the item is in a tray that shows frames cheaply.
TEST(StatusItemControllerTest, RestsWhereEveryPictureCostsThePanelARedraw) {
  Harness h;
  ASSERT_TRUE(h.status->isAnimating());
  h.item->animates = false;
  emit h.item->hostChanged();
  EXPECT_FALSE(h.status->isAnimating());
  EXPECT_EQ(h.item->image(), SparkleIcon::picture({}, std::nullopt, StatusItem::kSinglePictureSide));
  h.model.publish(snapshotWithPeak(80));
  test::processEvents();
  EXPECT_FALSE(h.status->isAnimating());
  EXPECT_EQ(h.item->image(), SparkleIcon::picture({QStringLiteral("80%"), SparkleIcon::Dot::none}, std::nullopt,
                                                  StatusItem::kSinglePictureSide));
  h.item->animates = true;
  emit h.item->hostChanged();
  EXPECT_TRUE(h.status->isAnimating());
}

// Beside a label the host shows (GNOME Shell), the badge is the label alone, not drawn twice.
TEST(StatusItemControllerTest, OnAPanelThatShowsLabelsTheBadgeIsTheLabelAlone) {
  Harness h;
  h.model.publish(snapshotWithPeak(80));
  test::processEvents();
  h.motion.set(true);  // the resting picture, to compare with
  const auto resting = [](const QString& badge) {
    return SparkleIcon::picture({badge, SparkleIcon::Dot::none}, std::nullopt, StatusItem::kSinglePictureSide);
  };
  EXPECT_EQ(h.item->image(), resting(QStringLiteral("80%")));
  h.item->labelled = true;
  emit h.item->hostChanged();
  EXPECT_EQ(h.item->image(), resting({}));
  EXPECT_EQ(h.item->label, QStringLiteral("80%"));
  h.item->labelled = false;
  emit h.item->hostChanged();
  EXPECT_EQ(h.item->image(), resting(QStringLiteral("80%")));
}

TEST(StatusItemControllerTest, AClickTogglesTheOverviewAndOnlyOpeningTellsTheModel) {
  Harness h;
  h.item->click();
  EXPECT_TRUE(h.status->isPopoverShown());
  test::processEvents();
  EXPECT_EQ(h.model.openings, 1);
  h.item->click();
  EXPECT_FALSE(h.status->isPopoverShown());
  test::processEvents();
  EXPECT_EQ(h.model.openings, 1);  // closing starts nothing
}

// Before any usage data the overview still opens at a real size, with its title, the waiting
// panel and the Settings and Quit buttons inside the window.
TEST(StatusItemControllerTest, WithoutDataTheOverviewOpensWithItsButtonsInView) {
  Harness h;
  h.item->placedAt = QRect(500, 0, 24, 24);
  h.item->click();
  ASSERT_TRUE(h.status->isPopoverShown());
  QWidget* window = Harness::overviewWindow();
  ASSERT_NE(window, nullptr);
  test::processEvents();
  EXPECT_GE(window->width(), OverviewPopover::kWidth);
  for (const char* name : {"waitingForData", "settings", "quit", "refresh"}) {
    auto* part = window->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(part, nullptr) << name;
    EXPECT_TRUE(part->isVisible()) << name;
    const QRect inWindow(part->mapTo(window, QPoint(0, 0)), part->size());
    EXPECT_FALSE(inWindow.isEmpty()) << name;
    EXPECT_TRUE(window->rect().contains(inWindow)) << name;
  }
  h.item->click();
}

// Settings and Quit close the overview before the settings window, or the alert of a refused
// quit, comes to the front; each reaches the app once.
TEST(StatusItemControllerTest, TheOverviewsButtonsCloseItAndReachTheApp) {
  for (const char* name : {"settings", "quit"}) {
    SCOPED_TRACE(name);
    Harness h;
    h.item->click();
    ASSERT_TRUE(h.status->isPopoverShown());
    auto* button = Harness::overviewWindow()->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_FALSE(h.status->isPopoverShown());
    EXPECT_EQ(h.settingsOpened, std::string(name) == "settings" ? 1 : 0);
    EXPECT_EQ(h.quits, std::string(name) == "quit" ? 1 : 0);
  }
}

class SilentAlerts final : public AlertDelivering {
 public:
  bool desktopEnabled() const override { return false; }
  void requestAuthorization() override {}
  void deliver(const SiteAlert::Message&, const WebAddress&, const std::string&) override {}
};

// The overview asks the monitor it was given for fresh states when it opens, and lists its sites.
TEST(StatusItemControllerTest, TheOverviewRefreshesAndListsTheMonitorsSites) {
  test::TempHome home;
  Defaults defaults(home.root() / "defaults.json");
  ManualScheduler scheduler;
  test::FakeWebsiteCloud cloud;
  SilentAlerts alerts;
  const MonitoredSite shop{Uuid::random(), "Shop", *WebAddress::parse("https://shop.example/"), std::nullopt, true};
  cloud.remote = {test::FakeWebsiteCloud::status(shop, SiteState{SiteState::Health::up(), std::nullopt})};
  WebsiteMonitor monitor(WebsiteMonitor::Dependencies{cloud, alerts, defaults, scheduler, [] { return std::string("en"); },
                                                      {}, {}, false});
  Harness h(&monitor);
  h.item->click();
  ASSERT_TRUE(h.status->isPopoverShown());
  ASSERT_FALSE(cloud.calls.empty()) << "opening polls";
  EXPECT_EQ(cloud.calls[0], "statuses");
  QWidget* window = Harness::overviewWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(test::waitUntil([&] {
    auto* row = window->findChild<QWidget*>(QStringLiteral("site.") + QString::fromStdString(shop.id.text()));
    return row && row->isVisible();
  }));
  h.item->click();
}

}  // namespace
}  // namespace vesk
