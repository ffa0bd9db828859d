/*
 * Checks the widgets that show updates and release notes, on two levels. Static functions turn
 * plain values into texts, tags and counts, and tables of cases cover them without a window. The
 * widgets themselves are then built over a fake model or a store with a fake transport, found by
 * their object names, clicked and read back. Where a widget reacts through the event loop the
 * tests wait for the result, and elsewhere they look at once.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "App/System/Detail/TopProcessesSection.h"
#include "App/Updates/ReleaseNotesList.h"
#include "App/Updates/ReleaseNotesStore.h"
#include "App/Updates/UpdateBanner.h"
#include "App/Updates/UpdateButton.h"
#include "App/Updates/UpdateCheckSettings.h"
#include "App/Updates/UpdateRequiredView.h"
#include "App/Updates/WhatsNewBanner.h"
#include "Platform/Dates.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/FakeUpdateModel.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

using Kind = UpdateDecision::Kind;
using Status = ReleaseNotesList::Status;
using Tag = ReleaseNotesList::Tag;

// A filled manifest in which version and notes vary between tests. The checksum has 64 characters,
// the length of a SHA-256 in hex.
ReleaseManifest manifest(const std::string& version, std::optional<std::map<std::string, std::string>> notes = {}) {
  ReleaseManifest value;
  value.version = version;
  value.build = 300;
  value.minimumBuild = 250;
  value.downloadURL = "https://downloads.example.test/Vesk.tar.gz";
  value.sha256 = std::string(64, 'a');
  value.notes = std::move(notes);
  return value;
}

// There is no German entry, so a German locale has to fall back to English.
const std::map<std::string, std::string> kNotes{{"en", "Faster charts."}, {"cs", "Rychlejší grafy."}};

// Releases with builds `count`, count - 1, … 1, newest first, as the service lists them.
std::vector<ReleaseNote> releases(int count) {
  std::vector<ReleaseNote> list;
  // A count of 3 gives 1.3, 1.2 and 1.1 with builds 3, 2 and 1; a count of 0 gives an empty list.
  // The date is the same for all of them, so order and paging can't depend on it.
  for (int build = count; build >= 1; --build)
    list.push_back({"1." + std::to_string(build), build, Dates::fromSecondsSince1970(1'772'366'400), "", "Notes"});
  return list;
}

TEST(UpdateButton, ShowsTheInstallationsProgressAndFailure) {
  struct Case {
    bool installing;
    std::optional<std::string> error;
    UpdateButton::Content expected;
  };
  // The button can be pressed except while an installation runs, when the spinner takes over.
  // After a failure it is back with its usual label, so that the user can try again, and the
  // message is shown beside it.
  const Case cases[] = {
      {false, std::nullopt, {"Update and restart", true, false, std::nullopt}},
      {true, std::nullopt, {"Updating…", false, true, std::nullopt}},
      {false, "The update archive couldn't be opened.",
       {"Update and restart", true, false, "The update archive couldn't be opened."}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpdateButton::content(c.installing, c.error), c.expected) << c.installing << " " << c.error.value_or("-");
}

TEST(UpdateButton, InstallsOnAClickAndFollowsTheModel) {
  test::qtApp();
  test::FakeUpdateModel model;
  UpdateButton view(model, true);
  // The tests find child widgets by object name, so renaming one in a view makes the lookup return
  // null here.
  auto* button = view.findChild<QPushButton*>(QStringLiteral("update"));
  auto* error = view.findChild<QLabel*>(QStringLiteral("installError"));
  button->click();
  ASSERT_TRUE(test::waitUntil([&] { return model.installs == 1; }));
  // Read without a wait: the view has to follow the model's signal before the setter returns.
  model.setInstalling(true);
  EXPECT_FALSE(button->isEnabled());
  // The view itself is never shown, so isVisible would be false for all its children. isVisibleTo
  // tells whether the child would be visible if the view were.
  EXPECT_TRUE(view.findChild<Spinner*>()->isVisibleTo(&view));
  model.setInstalling(false, "The new version didn't pass its check, so the current version was kept.");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(view.findChild<Spinner*>()->isVisibleTo(&view));
  EXPECT_TRUE(error->isVisibleTo(&view));
  EXPECT_EQ(error->text(), QStringLiteral("The new version didn't pass its check, so the current version was kept."));
  // Plain text keeps Qt from reading characters of an error message as markup.
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
}

TEST(UpdateButton, FillsItsContainerOnlyWhenAsked) {
  test::qtApp();
  test::FakeUpdateModel model;
  for (const bool fills : {true, false}) {
    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    // Without margins the container's 400 pixels are all available to the view, so the button's
    // width can be compared with 400 exactly.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new UpdateButton(model, fills);
    // The layout gives the view to the container as its child, and the container deletes it at the
    // end of the pass.
    layout->addWidget(view);
    container.resize(400, 100);
    container.show();
    // Lays the widgets out now; otherwise the widths could be read before the layout has run.
    layout->activate();
    const auto* button = view->findChild<QPushButton*>(QStringLiteral("update"));
    if (fills) EXPECT_EQ(button->width(), 400);
    else EXPECT_EQ(button->width(), button->minimumWidth());
  }
}

TEST(UpdateBanner, NamesTheVersionAndItsNotesInTheLocale) {
  struct Case {
    std::optional<std::map<std::string, std::string>> notes;
    const char* locale;
    std::optional<std::string> expected;
  };
  // The language part of cs_CZ.UTF-8 is enough to find the Czech text. German and the empty locale
  // get the English one, and a manifest without notes gives no text in any case.
  const Case cases[] = {
      {kNotes, "cs_CZ.UTF-8", "Rychlejší grafy."},
      {kNotes, "de_DE", "Faster charts."},
      {kNotes, "", "Faster charts."},
      {std::nullopt, "en", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpdateBanner::content(manifest("2.1", c.notes), c.locale),
              (UpdateBanner::Content{"Vesk 2.1 is available", c.expected}))
        << c.locale;
}

TEST(WhatsNewBanner, TitleNotesAndDismissal) {
  EXPECT_EQ(WhatsNewBanner::content("2.1", "Faster charts."),
            (WhatsNewBanner::Content{"Vesk updated to 2.1", "OK", "Faster charts."}));
  EXPECT_EQ(WhatsNewBanner::content("2.1", std::nullopt), (WhatsNewBanner::Content{"Vesk updated to 2.1", "OK", std::nullopt}));
  test::qtApp();
  int dismissals = 0;
  WhatsNewBanner view("2.1", std::nullopt, [&] { ++dismissals; });
  // Without notes the label isn't created at all, so the lookup gives null and not a hidden
  // widget.
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("notes")), nullptr);  // only the title row
  view.findChild<QToolButton*>(QStringLiteral("dismiss"))->click();
  EXPECT_EQ(dismissals, 1);
}

TEST(UpdateRequiredView, NamesTheNewVersionWhileTheDecisionHasOne) {
  const std::string title = "Update required";
  const std::string message = "This version of Vesk is no longer supported. Monitoring is paused until you update.";
  struct Case {
    const char* name;
    UpdateDecision decision;
    UpdateRequiredView::Content expected;
  };
  // Title and message are the same for each kind of decision. The version line and the notes
  // follow the manifest, so they are missing once the decision has none.
  const Case cases[] = {
      {"required with notes", {Kind::required, manifest("3.0", kNotes)},
       {title, message, "New version: 3.0", "Faster charts."}},
      {"available without notes", {Kind::available, manifest("3.0")}, {title, message, "New version: 3.0", std::nullopt}},
      {"up to date", {Kind::upToDate, std::nullopt}, {title, message, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateRequiredView::content(c.decision, "en"), c.expected) << c.name;
}

TEST(UpdateRequiredView, DropsTheVersionLineWhenTheDecisionBecomesUpToDateAndKeepsTheButton) {
  test::qtApp();
  test::FakeUpdateModel model;
  model.setDecision({Kind::required, manifest("3.0", kNotes)});
  UpdateRequiredView view(model, "en");
  // Gives an empty text both when the label is gone and when it is hidden, so the test accepts
  // either way of dropping the line.
  const auto versionLine = [&] {
    auto* label = view.findChild<QLabel*>(QStringLiteral("newVersion"));
    return label && label->isVisibleTo(&view) ? label->text() : QString();
  };
  EXPECT_EQ(versionLine(), QStringLiteral("New version: 3.0"));
  // The default decision has no manifest, hence no version to name.
  model.setDecision({});
  ASSERT_TRUE(test::waitUntil([&] { return versionLine().isEmpty(); }));
  EXPECT_NE(view.findChild<UpdateButton*>(), nullptr);
}

TEST(ReleaseNotesList, TheStatusRowShowsOnlyWhileTheListIsEmpty) {
  struct Case {
    bool hasReleases, isLoading, hasError;
    Status expected;
  };
  // The order of precedence is releases, loading, error, empty. With releases in the list, loading
  // and errors stay out of sight, and a new attempt after an error shows as loading and not as
  // failed.
  const Case cases[] = {
      {true, true, true, Status::none},      {true, false, true, Status::none},
      {true, false, false, Status::none},    {false, true, false, Status::loading},
      {false, true, true, Status::loading},  {false, false, true, Status::failed},
      {false, false, false, Status::empty},  // a loaded empty list: no endless spinner
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReleaseNotesList::status(c.hasReleases, c.isLoading, c.hasError), c.expected)
        << c.hasReleases << c.isLoading << c.hasError;
}

TEST(ReleaseNotesList, ShowsTwoReleasesAndEveryNewerOnePlusOne) {
  struct Case {
    const char* name;
    int count;
    std::int64_t running;
    std::vector<std::size_t> pages;  // visible after each press, the first before any
  };
  // With ten releases and build 6 running, builds 10 to 7 are newer; one more makes 5, so the
  // running release is in view too. With none newer the start is 2. Each press adds ten, capped by
  // the length of the list: 2, 12, 22, then 25 instead of 32.
  const Case cases[] = {
      {"seven, none newer", 7, 7, {2, 7}},
      {"twenty-five, none newer", 25, 25, {2, 12, 22, 25}},
      {"four newer", 10, 6, {5, 10}},
      {"one release", 1, 1, {1}},
      {"none", 0, 1, {0}},
  };
  for (const auto& c : cases) {
    const auto list = releases(c.count);
    std::size_t counter = ReleaseNotesList::kInitialCount;
    std::vector<std::size_t> pages;
    for (;;) {
      const std::size_t visible = ReleaseNotesList::visibleCount(list, counter, c.running);
      pages.push_back(visible);
      if (visible >= list.size()) break;  // "Show older versions" goes away
      // The next limit is counted from what is visible, not from the old counter, because newer
      // releases can put more rows on view than the counter says.
      counter = ReleaseNotesList::nextCounter(visible);
    }
    EXPECT_EQ(pages, c.pages) << c.name;
  }
}

TEST(ReleaseNotesList, RowsTagTheInstalledAndTheAvailableRelease) {
  const ReleaseNotesList::Running running{"2.0", 200, "en"};
  struct Case {
    const char* name;
    std::string version;
    std::int64_t build;
    Tag tag;
    std::string tagText;
  };
  // The version is compared first, so 2.0 with build 210 is installed although its build is higher
  // than 200. For other versions the build decides: 201 is available, while 200 and 150 get no
  // tag.
  const Case cases[] = {
      {"the running version", "2.0", 200, Tag::installed, "Installed"},
      {"the running version with a higher build", "2.0", 210, Tag::installed, "Installed"},
      {"a newer build", "2.1", 201, Tag::available, "Available"},
      {"another version, same build", "1.9", 200, Tag::none, ""},
      {"an older build", "1.8", 150, Tag::none, ""},
  };
  for (const auto& c : cases) {
    const ReleaseNote note{c.version, c.build, Dates::fromSecondsSince1970(1'772'366'400), "", "Notes"};
    const auto row = ReleaseNotesList::row(note, running);
    EXPECT_EQ(row.tag, c.tag) << c.name;
    EXPECT_EQ(row.tagText, c.tagText) << c.name;
    EXPECT_EQ(row.version, c.version) << c.name;
  }
  // Day, abbreviated month and year (noon UTC, the same day in every zone but the farthest).
  EXPECT_EQ(ReleaseNotesList::row(releases(1)[0], running).date, "Mar 1, 2026");
  // Both texts are empty, and the row then has no notes instead of an empty paragraph.
  const ReleaseNote silent{"1.0", 100, {}, "", ""};
  EXPECT_EQ(ReleaseNotesList::row(silent, running).notes, std::nullopt);
}

constexpr const char* kNotesURL = "https://cloud.test/api/v1/releases/notes?platform=linux&channel=stable";

std::string releaseList(int count) {
  std::string body = "[";
  for (int build = count; build >= 1; --build) {
    // The comma goes before each entry except the first, which is the one with the highest build.
    if (build != count) body += ",";
    body += R"({"version":"1.)" + std::to_string(build) + R"(","build":)" + std::to_string(build) +
            R"(,"published_at":"2026-03-01T12:00:00Z","notes_cs":"","notes_en":"Notes )" + std::to_string(build) + R"("})";
  }
  return body + "]";
}

TEST(ReleaseNotesList, LoadsWhenShownAndPagesThroughOlderVersions) {
  test::qtApp();
  auto transport = std::make_shared<test::FakeHTTPTransport>();
  transport->on(kNotesURL, {200, releaseList(25), std::nullopt});
  ReleaseNotesStore store(transport, kNotesURL);
  // Build 25 is both the running and the newest one, so no release is newer and the list starts
  // with two rows.
  ReleaseNotesList list(store, {"1.25", 25, "en"});
  // Counts the visible widgets whose object name starts with "release.", which is how the list
  // marks its rows.
  const auto rows = [&] {
    int count = 0;
    for (auto* child : list.findChildren<QWidget*>())
      if (child->objectName().startsWith(QStringLiteral("release.")) && child->isVisibleTo(&list)) ++count;
    return count;
  };
  // Nothing here calls load on the store; showing the widget has to start it.
  list.show();
  ASSERT_TRUE(test::waitUntil([&] { return rows() == 2; }));
  for (const int expected : {12, 22, 25}) {
    // The button is looked up again on each pass, so the test doesn't depend on the list keeping
    // the same widget between pages.
    list.findChild<QPushButton*>(QStringLiteral("showOlder"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return rows() == expected; })) << expected;
  }
  auto* older = list.findChild<QPushButton*>(QStringLiteral("showOlder"));
  // With all 25 rows shown there is nothing older to offer; the button may be removed or hidden.
  EXPECT_TRUE(older == nullptr || !older->isVisibleTo(&list));
}

TEST(ReleaseNotesList, AFailedLoadOffersTryAgainAndAnEmptyListSaysSo) {
  test::qtApp();
  auto transport = std::make_shared<test::FakeHTTPTransport>();
  transport->on(kNotesURL, {500, "", std::nullopt});
  ReleaseNotesStore store(transport, kNotesURL);
  ReleaseNotesList list(store, {"1.0", 1, "en"});
  const auto message = [&] {
    auto* label = list.findChild<QLabel*>(QStringLiteral("message"));
    return label && label->isVisibleTo(&list) ? label->text() : QString();
  };
  list.show();
  ASSERT_TRUE(test::waitUntil([&] { return message() == QStringLiteral("Release notes couldn't be loaded."); }));
  // The new answer is in place before the click, so the second attempt gets the empty list.
  transport->on(kNotesURL, {200, "[]", std::nullopt});
  list.findChild<QPushButton*>(QStringLiteral("tryAgain"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return message() == QString::fromStdString(ReleaseNotesList::emptyText()); }));
  EXPECT_EQ(list.findChild<QPushButton*>(QStringLiteral("tryAgain")), nullptr);
  // One request from showing the list and one from the button; the failure itself didn't cause
  // another.
  EXPECT_EQ(transport->requestCount(), 2u);
}

TEST(UpdateCheckSettings, OffersTheCheckWhileUpToDateAndTheUpdateOtherwise) {
  // An available and a required update lead to the same control; checking by hand is offered only
  // while up to date.
  EXPECT_EQ(UpdateCheckSettings::control(Kind::upToDate), UpdateCheckSettings::Control::check);
  EXPECT_EQ(UpdateCheckSettings::control(Kind::available), UpdateCheckSettings::Control::update);
  EXPECT_EQ(UpdateCheckSettings::control(Kind::required), UpdateCheckSettings::Control::update);

  test::qtApp();
  test::FakeUpdateModel model;
  const auto now = Dates::fromSecondsSince1970(1'800'000'000);
  // The time and the locale come in as functions, fixed here so that the texts don't depend on the
  // machine that runs the test.
  UpdateCheckSettings view(model, [now] { return now; }, [] { return std::string("en"); });
  auto* check = view.findChild<QPushButton*>(QStringLiteral("check"));
  auto* status = view.findChild<QLabel*>(QStringLiteral("status"));
  auto* spinner = view.findChild<Spinner*>();
  EXPECT_EQ(status->text(), QStringLiteral("Checks automatically every hour"));
  check->click();
  ASSERT_TRUE(test::waitUntil([&] { return model.checks == 1; }));
  model.setChecking(true);
  EXPECT_TRUE(spinner->isVisibleTo(&view));
  EXPECT_FALSE(check->isEnabled());
  model.setChecking(false);
  EXPECT_FALSE(spinner->isVisibleTo(&view));
  // The decision swaps the controls: the check button disappears, the update button takes its
  // place and the status names the version.
  model.setDecision({Kind::available, manifest("2.1")});
  EXPECT_EQ(status->text(), QStringLiteral("Version 2.1 is available"));
  EXPECT_FALSE(check->isVisibleTo(&view));
  EXPECT_TRUE(view.findChild<UpdateButton*>()->isVisibleTo(&view));
}

}  // namespace
}  // namespace vesk
