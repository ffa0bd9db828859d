/*
 * Takes the updates feature through whole app launches over a fake transport, a manual scheduler
 * and a temporary home. A test serves a signed manifest, lets the checker fetch it, then reads the
 * outcome from the checker's state, the overview area and the labels of the banners that area
 * makes. The launches of a test share one Defaults object, so what one run stores decides whether
 * the next counts as a first launch and which notes it already knows. Signals and answers arrive
 * through the Qt event loop, so a test has to pump events before it looks at their effects.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "App/Updates/ReleaseNotesStore.h"
#include "App/Updates/UpdateArea.h"
#include "App/Updates/UpdateBanner.h"
#include "App/Updates/UpdateModel.h"
#include "App/Updates/UpdateRequiredView.h"
#include "App/Updates/UpdatesFeature.h"
#include "App/Updates/WhatsNew.h"
#include "Platform/Defaults.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/FakeScreenWatcher.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdateSigningKey.h"

namespace vesk {
namespace {

using Kind = UpdateDecision::Kind;

constexpr const char* kManifestURL = "https://cloud.test/api/v1/releases/latest?platform=linux&channel=stable";
constexpr const char* kNotesURL = "https://cloud.test/api/v1/releases/notes?platform=linux&channel=stable";
constexpr const char* kNotesJson = R"("notes":{"en":"Faster charts.","cs":"Rychlejší grafy."})";

// The app's launches over one home: each launch() is a new run of the given version.
struct Launches {
  Launches() { test::qtApp(); }

  // The feature borrows the scheduler and the defaults by pointer, and its signal handler captures
  // this, so it has to be destroyed before the Launches it came from.
  std::unique_ptr<UpdatesFeature> launch(const std::string& version, std::int64_t build) {
    UpdatesFeature::Dependencies deps;
    deps.checker.scheduler = &scheduler;
    deps.checker.transport = transport;
    deps.checker.defaults = &defaults;
    deps.checker.wake = std::make_shared<test::FakeScreenWatcher>();
    deps.checker.manifestURL = kManifestURL;
    deps.checker.publicKey = signing.publicKey();
    deps.checker.currentBuild = build;
    // Installing does nothing here; a test plays the installer by launching the higher version
    // next.
    deps.checker.install = [](const ReleaseManifest&, std::stop_token) {};
    deps.notesTransport = transport;
    deps.releaseNotesURL = kNotesURL;
    deps.currentVersion = version;
    deps.locale = [] { return std::string("en"); };
    auto feature = std::make_unique<UpdatesFeature>(std::move(deps));
    // Connecting after construction is in time only because the signal is posted to the event
    // loop; one emitted inside the constructor would be missed.
    QObject::connect(feature.get(), &UpdatesFeature::firstLaunchOfVersion, [this] { ++widgetReloads; });
    return feature;
  }

  // The envelope is signed with the key whose public half launch() gives the checker. A minimum
  // above the running build makes the update required: 150 against build 100 does, 0 does not. The
  // extra text is a bare JSON member without braces, like kNotesJson.
  void serve(const std::string& version, long long build, long long minimum, const std::string& extra = "") {
    transport->on(kManifestURL,
                  {200, signing.envelope(test::manifestJson(version, build, minimum, "https://downloads.example.test/Vesk.tar.gz",
                                                            std::string(64, 'a'), extra)),
                   std::nullopt});
  }

  // The count taken beforehand proves that a new request went out, so a model that has not started
  // yet does not end the wait. A failed ASSERT leaves only this helper; the calling test goes on.
  void checkAndWait(UpdatesFeature& feature) {
    const auto before = transport->requestCount();
    feature.model().check();
    ASSERT_TRUE(test::waitUntil([&] { return transport->requestCount() > before && !feature.model().isChecking(); }));
  }

  // Lets a first-launch signal posted at construction arrive.
  void settle() { QCoreApplication::processEvents(); }

  // Declared before defaults, whose path is built from it.
  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  ManualScheduler scheduler;
  std::shared_ptr<test::FakeHTTPTransport> transport = std::make_shared<test::FakeHTTPTransport>();
  test::UpdateSigningKey signing;
  int widgetReloads = 0;
};

// Gives an empty string for a missing label as well as for one without text.
std::string labelText(QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text().toStdString() : std::string();
}

// Over the four launches (1.0, 1.0 again, 2.0, 2.0 again) the reload count goes 1, 1, 2, 2: a run
// counts when its version differs from the one before it, or when there was none.
TEST(UpdatesFeature, AnInstalledUpdateBringsItsNoticeAndReloadsTheWidgetsOnItsFirstLaunch) {
  Launches l;
  {
    auto first = l.launch("1.0", 100);
    l.settle();
    EXPECT_TRUE(first->isFirstLaunchOfVersion());
    EXPECT_EQ(l.widgetReloads, 1);
    EXPECT_FALSE(first->overviewArea().showsWhatsNew());  // a plain first install tells nothing

    int areaChanges = 0;
    QObject::connect(&first->overviewArea(), &UpdateArea::changed, [&] { ++areaChanges; });
    // Build 200 is above the running 100 and a minimum of 0 forces nothing, so the update is
    // merely available. The notes sent here are the ones the 2.0 launch shows later.
    l.serve("2.0", 200, 0, kNotesJson);
    l.checkAndWait(*first);
    EXPECT_EQ(first->checker().state(), Kind::available);
    EXPECT_EQ(areaChanges, 1);
    std::unique_ptr<QWidget> banner(first->overviewArea().makeBanner());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(labelText(banner.get(), "title"), "Vesk 2.0 is available");
    EXPECT_EQ(labelText(banner.get(), "notes"), "Faster charts.");
    l.checkAndWait(*first);  // the same decision again changes nothing
    EXPECT_EQ(areaChanges, 1);
  }
  {
    auto same = l.launch("1.0", 100);
    l.settle();
    EXPECT_FALSE(same->isFirstLaunchOfVersion());
    EXPECT_EQ(l.widgetReloads, 1);
  }
  {
    // The installer replaced the program; the stored manifest is the running version's.
    auto updated = l.launch("2.0", 200);
    l.settle();
    EXPECT_EQ(l.widgetReloads, 2);
    EXPECT_EQ(updated->checker().state(), Kind::upToDate);
    ASSERT_TRUE(updated->overviewArea().showsWhatsNew());
    EXPECT_EQ(updated->overviewArea().whatsNewNotes(), "Faster charts.");
    std::unique_ptr<QWidget> banner(updated->overviewArea().makeWhatsNewBanner());
    EXPECT_EQ(labelText(banner.get(), "title"), "Vesk updated to 2.0");
    EXPECT_EQ(l.transport->requests().back().url, kManifestURL);  // the notes were known: no load
    updated->whatsNew().dismiss();
    EXPECT_FALSE(updated->overviewArea().showsWhatsNew());
  }
  auto again = l.launch("2.0", 200);
  l.settle();
  EXPECT_FALSE(again->overviewArea().showsWhatsNew());
  EXPECT_EQ(l.widgetReloads, 2);
}

TEST(UpdatesFeature, ARequiredUpdateKeepsTheCheckerRunningAndNamesTheNewVersion) {
  Launches l;
  auto feature = l.launch("1.0", 100);
  int states = 0;
  QObject::connect(&feature->checker(), &UpdateStatusSource::stateChanged, [&] { ++states; });
  l.serve("3.0", 300, 150, kNotesJson);
  feature->checker().start();
  ASSERT_TRUE(test::waitUntil([&] { return feature->checker().state() == Kind::required; }));
  EXPECT_EQ(states, 1);
  EXPECT_EQ(UpdateRequiredView::content(feature->model().decision(), "en").newVersion, "New version: 3.0");
  // The next check is still planned: the checker is what lifts the requirement.
  ASSERT_TRUE(test::waitUntil([&] { return l.scheduler.pendingCount() == 1; }));
  // With the minimum back at 0 the same build 300 is still newer than 100, so the decision falls
  // from required to available.
  l.serve("3.0", 300, 0);
  // The next check must already be planned when the clock moves, hence the wait above; an earlier
  // advance would find nothing to fire.
  l.scheduler.advance(UpdateChecker::kCheckInterval);
  ASSERT_TRUE(test::waitUntil([&] { return feature->checker().state() == Kind::available; }));
  feature->checker().stop();
}

TEST(UpdatesFeature, ANoticeWithoutNotesLoadsTheReleaseNotesOnceAndGainsItsText) {
  Launches l;
  // This feature is destroyed at the end of the statement, but its run is recorded, so the launch
  // of 2.0 is a version change and not a first install.
  l.launch("1.0", 100);
  auto feature = l.launch("2.0", 200);  // a version change without the updater: no manifest
  ASSERT_TRUE(feature->overviewArea().showsWhatsNew());
  EXPECT_EQ(feature->overviewArea().whatsNewNotes(), std::nullopt);
  l.transport->on(kNotesURL, {200,
                              R"([{"version":"2.0","build":200,"published_at":"2026-03-01T12:00:00Z",)"
                              R"("notes_cs":"","notes_en":"New in 2.0."}])",
                              std::nullopt});
  int areaChanges = 0;
  QObject::connect(&feature->overviewArea(), &UpdateArea::changed, [&] { ++areaChanges; });
  // Made before the notes have arrived, so its label has no text. Once the area reports the
  // change, a banner made anew carries them.
  std::unique_ptr<QWidget> banner(feature->overviewArea().makeWhatsNewBanner());
  EXPECT_EQ(labelText(banner.get(), "notes"), "");
  ASSERT_TRUE(test::waitUntil([&] { return areaChanges == 1; }));
  EXPECT_EQ(feature->overviewArea().whatsNewNotes(), "New in 2.0.");
  banner.reset(feature->overviewArea().makeWhatsNewBanner());
  EXPECT_EQ(labelText(banner.get(), "notes"), "New in 2.0.");
  l.settle();
  // The transport is shared by both launches, so this counts the whole test: the second banner did
  // not load the notes again.
  EXPECT_EQ(l.transport->requestCount(), 1u);
}

}  // namespace
}  // namespace vesk
