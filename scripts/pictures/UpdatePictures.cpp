// Pictures of the update views in their states, in the overview and alone, for a person to
// look at.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "App/OverviewPopover.h"
#include "App/Updates/ReleaseNotesList.h"
#include "App/Updates/ReleaseNotesStore.h"
#include "App/Updates/UpdateArea.h"
#include "App/Updates/UpdateButton.h"
#include "App/Updates/UpdateCheckSettings.h"
#include "App/Updates/WhatsNew.h"
#include "Platform/Defaults.h"
#include "scripts/pictures/Pictures.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/FakeOverviewModel.h"
#include "tests/support/FakeUpdateModel.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using Kind = UpdateDecision::Kind;
constexpr const char* kNotesURL = "https://cloud.test/api/v1/releases/notes?platform=linux&channel=stable";

// Only the version varies. Build 300 and minimum build 250 are the same in each manifest, and
// whether an update counts as available or required comes from the Kind set beside it, not from
// these numbers.
ReleaseManifest manifest(const std::string& version) {
  ReleaseManifest value;
  value.version = version;
  value.build = 300;
  value.minimumBuild = 250;
  value.notes = std::map<std::string, std::string>{
      {"en", "Update from the overview, release notes in the About tab, and a faster disk chart."}};
  return value;
}

// Builds a JSON array of releases, newest first. For build 3 the entry has version "1.3", build
// 103 and the date 2026-03-03. The build doubles as the day of March, so the count has to stay at
// 31 or below for the dates to exist. A count of 0 gives "[]".
std::string releaseList(int count) {
  std::string body = "[";
  for (int build = count; build >= 1; --build) {
    // The first entry written is the one numbered `count`, so each later one puts the comma before
    // itself.
    if (build != count) body += ",";
    // Every third build has empty notes, so the list also shows releases without any text: with 25
    // releases these are 24, 21, 18 and so on.
    const std::string notes = build % 3 == 0 ? "" : "Fixes and small improvements in release 1." + std::to_string(build) + ".";
    body += R"({"version":"1.)" + std::to_string(build) + R"(","build":)" + std::to_string(100 + build) +
            R"(,"published_at":"2026-03-)" + (build < 10 ? "0" : "") + std::to_string(build) +
            R"(T12:00:00Z","notes_cs":"","notes_en":")" + notes + R"("})";
  }
  return body + "]";
}

// Shows `widget` at `width` and saves its picture.
void save(QWidget& widget, int width, const char* name) {
  // The width is fixed before the widget is shown, so wrapped text settles at its final width.
  // Only then does adjustSize() fit the height to what has loaded, and the second wait lets that
  // new size be laid out before the grab.
  widget.setFixedWidth(width);
  widget.show();
  pictures::settle(std::chrono::milliseconds(300));
  widget.adjustSize();
  pictures::settle(std::chrono::milliseconds(100));
  pictures::save(widget.grab().toImage(), QString::fromLatin1(name));
}

// A padded frame around one view, as the popover and the settings form pad them.
struct Frame {
  // Takes ownership of the view: adding it to the layout makes it a child of `widget`, which
  // deletes it along with the frame. The view therefore has to come from new and must not be
  // deleted elsewhere.
  explicit Frame(QWidget* view) {
    auto* layout = new QVBoxLayout(&widget);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(view);
  }
  QWidget widget;
};

TEST(UpdatePictures, TheOverviewWithEachUpdateState) {
  test::TempHome home;
  test::qtApp();
  Defaults defaults(home.root() / "defaults.json");
  defaults.set(WhatsNew::kLastLaunchedKey, "1.9");  // this run is a new version's first
  auto transport = std::make_shared<test::FakeHTTPTransport>();
  // Three releases, 1.3 down to 1.1, so the newest one matches the version that WhatsNew is told
  // is running.
  transport->on(kNotesURL, {200, releaseList(3), std::nullopt});
  ReleaseNotesStore store(transport, kNotesURL);
  WhatsNew whatsNew("1.3", manifest("1.3"), defaults);
  test::FakeUpdateModel updates;
  // One area serves all the cases. It refers to the update model, so changing the model between
  // cases changes what the area shows.
  UpdateArea area(updates, whatsNew, store, [] { return std::string("en"); });
  ManualScheduler scheduler;
  struct Case {
    const char* name;
    UpdateDecision decision;
    bool installing;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"overview-update-available-and-whats-new", {Kind::available, manifest("2.0")}, false, std::nullopt},
      {"overview-update-required", {Kind::required, manifest("2.0")}, false, std::nullopt},
      {"overview-update-required-installing", {Kind::required, manifest("2.0")}, true, std::nullopt},
      {"overview-update-required-failed", {Kind::required, manifest("2.0")}, false,
       "The update archive couldn't be opened."},
  };
  for (const auto& c : cases) {
    test::FakeOverviewModel model;
    model.update = c.decision.kind;
    // The model takes the state of this case before the overview is built, so the picture shows no
    // trace of the case before.
    updates.setDecision(c.decision);
    updates.setInstalling(c.installing, c.error);
    OverviewPopover overview(model, OverviewPopover::Dependencies{[] {}, [] {}, {[] {}, [](const QUrl&) {}}, {}, &scheduler});
    overview.setUpdateArea(&area);
    save(overview, OverviewPopover::kWidth, c.name);
  }
}

TEST(UpdatePictures, TheReleaseNotesListInEachState) {
  test::qtApp();
  struct Case {
    const char* name;
    test::FakeHTTPTransport::Answer answer;
    bool hold;
    int presses;
  };
  // `hold` keeps the answer back so the loading state lasts long enough for a picture, and
  // `presses` is how often the button for older releases is clicked before the picture is taken.
  const Case cases[] = {
      {"release-notes-loading", {200, "[]", std::nullopt}, true, 0},
      {"release-notes-failed", {500, "", std::nullopt}, false, 0},
      {"release-notes-empty", {200, "[]", std::nullopt}, false, 0},
      {"release-notes-first-two", {200, releaseList(25), std::nullopt}, false, 0},
      {"release-notes-after-one-press", {200, releaseList(25), std::nullopt}, false, 1},
  };
  for (const auto& c : cases) {
    auto transport = std::make_shared<test::FakeHTTPTransport>();
    transport->on(kNotesURL, c.answer);
    if (c.hold) transport->hold();
    ReleaseNotesStore store(transport, kNotesURL);
    // Running 1.24: 1.25 is newer, 1.24 installed.
    auto* list = new ReleaseNotesList(store, {"1.24", 124, "en"});
    Frame frame(list);
    frame.widget.show();
    // A held request can't finish, so there it is enough that it was sent. In the other cases the
    // answer, good or failed, must have been handled too.
    ASSERT_TRUE(test::waitUntil([&] { return transport->requestCount() == 1 && (c.hold || !store.isLoading()); }));
    for (int press = 0; press < c.presses; ++press) {
      list->findChild<QPushButton*>(QStringLiteral("showOlder"))->click();
      pictures::settle(std::chrono::milliseconds(100));
    }
    save(frame.widget, 520, c.name);
    // Let go only after the picture. The wait that follows lets the load end while the store and
    // the list still exist.
    if (c.hold) transport->release();
    ASSERT_TRUE(test::waitUntil([&] { return !store.isLoading(); }));
  }
}

TEST(UpdatePictures, TheAboutTabsUpdateRowInEachState) {
  test::qtApp();
  // One fixed time is both the base of the check times and the clock handed to the view, so "five
  // minutes ago" stays exactly that however long the pictures take.
  const auto now = std::chrono::system_clock::now();
  struct Case {
    const char* name;
    UpdateDecision decision;
    bool checking;
    std::optional<std::chrono::system_clock::time_point> lastCheck;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"update-row-never-checked", {}, false, std::nullopt, std::nullopt},
      {"update-row-checking", {}, true, now - std::chrono::minutes(5), std::nullopt},
      {"update-row-up-to-date", {}, false, now - std::chrono::minutes(5), std::nullopt},
      {"update-row-available", {Kind::available, manifest("2.0")}, false, now, std::nullopt},
      {"update-row-required", {Kind::required, manifest("2.0")}, false, now, std::nullopt},
      {"update-row-check-failed", {}, false, now, "The server can't be reached."},
  };
  for (const auto& c : cases) {
    test::FakeUpdateModel model;
    model.setDecision(c.decision);
    model.setChecking(c.checking);
    model.setLastCheck(c.lastCheck);
    model.setCheckError(c.error);
    // A new view for each case, made after the model is filled and owned by the frame.
    Frame frame(new UpdateCheckSettings(model, [now] { return now; }, [] { return std::string("en"); }));
    save(frame.widget, 520, c.name);
  }
  // The button by itself, with an update still on offer and a long failure text, at 300 instead of
  // 520 wide so that the text has little room.
  test::FakeUpdateModel hugging;
  hugging.setDecision({Kind::available, manifest("2.0")});
  hugging.setInstalling(false, "The new version didn't pass its check, so the current version was kept.");
  Frame frame(new UpdateButton(hugging, false));
  save(frame.widget, 300, "update-button-hugging-with-failure");
}

}  // namespace
}  // namespace vesk
