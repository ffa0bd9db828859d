/*
 * Runs a WidgetHost with real windows and store files, but with a hand-driven scheduler and
 * callbacks that record links and quit requests. Harness::start saves the widget list, builds the
 * host and waits until it is ready; after that a test calls the host, or sends mouse events, and
 * looks at the windows, the settings and the files. New entries arrive some time after the call
 * that asks for them, so tests poll with waitUntil or waitForEntry before they look.
 */
#include "Widget/WidgetHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

#include <fstream>

#include "Core/Sessions/SessionStore.h"
#include "Core/Usage/SnapshotStore.h"
#include "Core/WebsitesSnapshot/WebsitesSnapshotStore.h"
#include "Platform/Defaults.h"
#include "Platform/Paths.h"
#include "Widget/SessionsWidgetView.h"
#include "Widget/UsageWidgetView.h"
#include "Widget/WidgetChooser.h"
#include "Widget/WidgetHostStore.h"
#include "Widget/WidgetWindow.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

// Member order matters: host comes last, so it is destroyed first, while the scheduler, the suite
// and the counters its callbacks reach through `this` are still alive.
struct Harness {
  test::TempHome home;
  ManualScheduler scheduler;
  std::vector<Url> opened;
  int quits = 0;
  std::map<std::string, int> shownCount;
  std::unique_ptr<Defaults> suite;
  std::unique_ptr<WidgetHost> host;

  // A 1280×800 screen with a 28-pixel panel along its top.
  static constexpr QRect kWorkArea{0, 28, 1280, 772};

  // The members above are already built when this body runs, so the temporary home exists before
  // the paths are asked for.
  Harness() {
    test::qtApp();
    Paths::sharedContainer();
    suite = std::make_unique<Defaults>(Paths::sharedDefaultsFile());
  }

  // Call it once per test, before using `host`. A failed ASSERT in here leaves only this function,
  // not the test that called it.
  void start(std::vector<WidgetInstance> widgets, bool showChooser = false, bool quitWhenEmpty = true) {
    // The host is given the file and not the list, so the widgets have to be stored before it
    // starts.
    WidgetHostStore::save(WidgetHostStore::fileURL(), widgets);
    WidgetHost::Dependencies deps;
    deps.scheduler = &scheduler;
    deps.storeFile = WidgetHostStore::fileURL();
    // The host gets the very object the tests hold, so a value set through `suite` is what it
    // reads, and what it writes can be checked there.
    deps.sharedSuite = [this] { return suite.get(); };
    deps.loadSnapshot = [] { return SnapshotStore::load(); };
    deps.loadWebsites = [] { return WebsitesSnapshotStore::load(); };
    deps.openLink = [this](const Url& url) { opened.push_back(url); };
    deps.quit = [this] { ++quits; };
    // A fixed area keeps placement independent of the screen the tests run on.
    deps.workArea = [] { return kWorkArea; };
    host = std::make_unique<WidgetHost>(std::move(deps));
    // Set before start, so that the first entries are counted too.
    host->setOnEntryShown([this](const std::string& id) { ++shownCount[id]; });
    bool ready = false;
    host->start(showChooser, quitWhenEmpty, [&] { ready = true; });
    ASSERT_TRUE(test::waitUntil([&] { return ready; }));
  }

  // Waits until widget `id` draws a new entry.
  bool waitForEntry(const std::string& id) {
    // The count is taken on entry, so an entry shown earlier does not end the wait. Call this
    // straight after the action that causes the rebuild.
    const int before = shownCount[id];
    return test::waitUntil([&] { return shownCount[id] > before; });
  }

  template <class View>
  View* view(const std::string& id) {
    // Null when there is no such window and also when its content is of another type, so tests
    // poll this to learn that a view is up. Look the view up again after a new entry instead of
    // keeping the pointer.
    auto* window = host->window(id);
    return window ? dynamic_cast<View*>(window->content()) : nullptr;
  }
};

// Both times lie 60 seconds before the given clock, which is the scheduler's and not the system's,
// so a session's age follows the time the test advances.
void storeSession(const std::string& id, AgentSession::State state, const Clock& clock) {
  AgentSession record{Provider::claude, id, "proj", std::nullopt, state, clock.now() - std::chrono::seconds(60),
                      clock.now() - std::chrono::seconds(60)};
  SessionStore::apply(SessionTransition::upsert(record), Provider::claude, id);
}

// One Claude window is enough to find the figure again: a percent of 77 appears in the widget as a
// label reading "77%".
UsageSnapshot snapshotWithPercent(double percent, const Clock& clock) {
  ProviderUsage usage;
  usage.provider = Provider::claude;
  usage.windows = {{"claude-5h", 300, std::nullopt, percent, std::nullopt}};
  usage.updatedAt = clock.now();
  return UsageSnapshot{{usage}};
}

}  // namespace

// The snapshot goes from 12 to 77 percent between two entries, so a "77%" label can only come from
// reading the store again.
TEST(WidgetHost, ShowsStoredWidgetsAndRebuildsAKindOnTheAppsSignal) {
  Harness h;
  SnapshotStore::save(snapshotWithPercent(12, h.scheduler.clock()));
  const WidgetInstance limits{"limits", WidgetKind::aiLimits, WidgetFamily::medium, WidgetPosition{10, 20}, {}};
  const WidgetInstance sessions{"sessions", WidgetKind::aiSessions, WidgetFamily::large, std::nullopt, {}};
  h.start({limits, sessions});
  ASSERT_TRUE(test::waitUntil([&] { return h.view<UsageWidgetView>("limits") && h.view<SessionsWidgetView>("sessions"); }));
  EXPECT_EQ(h.host->window("limits")->size(), QSize(364, 170));
  EXPECT_EQ(h.host->window("sessions")->size(), QSize(364, 382));
  EXPECT_EQ(h.host->window("limits")->pos(), QPoint(10, 20));

  SnapshotStore::save(snapshotWithPercent(77, h.scheduler.clock()));
  // Taken before the reload, so that an entry shown for the sessions widget during the wait would
  // be noticed.
  const int sessionsBefore = h.shownCount["sessions"];
  h.host->reload("AILimitsWidget");
  ASSERT_TRUE(h.waitForEntry("limits"));
  const auto* window = h.host->window("limits");
  ASSERT_TRUE(window);
  // The view was built from the new snapshot.
  bool found = false;
  for (auto* label : window->content()->findChildren<QLabel*>()) found = found || label->text() == "77%";
  EXPECT_TRUE(found);
  EXPECT_EQ(h.shownCount["sessions"], sessionsBefore);  // other kinds are left alone
}

// Twelve running sessions and a finished one are more than a medium widget shows at once, which
// brings up the paging controls this test needs.
TEST(WidgetHost, ButtonsChangeTheFilesAndTheShownPage) {
  Harness h;
  // Set before the host starts, so the first timeline is already built with it.
  h.suite->set("tracksSessions", true);
  for (int i = 0; i < 12; ++i) storeSession("s" + std::to_string(i), AgentSession::State::running, h.scheduler.clock());
  storeSession("finished", AgentSession::State::done, h.scheduler.clock());
  const WidgetInstance sessions{"sessions", WidgetKind::aiSessions, WidgetFamily::medium, std::nullopt, {}};
  h.start({sessions});
  ASSERT_TRUE(test::waitUntil([&] { return h.view<SessionsWidgetView>("sessions") != nullptr; }));
  // A copy, because the target is still compared after the view has been drawn again for the next
  // page.
  auto layout = h.view<SessionsWidgetView>("sessions")->currentLayout();
  ASSERT_TRUE(layout.showsControls);
  ASSERT_TRUE(layout.nextTarget);
  EXPECT_EQ(layout.start, 0);

  h.host->perform(ShowSessionsPageIntent{ProviderOption::claude, *layout.nextTarget});
  ASSERT_TRUE(h.waitForEntry("sessions"));
  EXPECT_EQ(h.view<SessionsWidgetView>("sessions")->currentLayout().start, *layout.nextTarget);
  // The page is kept in the shared settings under a key of its own for the provider, beside being
  // shown.
  EXPECT_EQ(h.suite->integerValue("sessionsPageOffset.claude"), *layout.nextTarget);

  h.host->perform(DismissSessionIntent{ProviderOption::claude, std::string("finished")});
  ASSERT_TRUE(h.waitForEntry("sessions"));
  EXPECT_FALSE(SessionStore::load(Provider::claude, "finished"));
  // The dismissed session was the only one in the done state, so nothing is left to clear.
  EXPECT_FALSE(h.view<SessionsWidgetView>("sessions")->currentLayout().showsClearFinished);

  // The choice lapses after five minutes: the widget goes back to the first page by itself.
  h.scheduler.advance(std::chrono::seconds(301));
  ASSERT_TRUE(test::waitUntil([&] { return h.view<SessionsWidgetView>("sessions")->currentLayout().start == 0; }));

  const auto links = h.view<SessionsWidgetView>("sessions")->currentLayout();
  // The link goes to the recording callback of the harness, so nothing is opened outside the test.
  h.host->perform(OpenLink{*links.rows.front().link});
  ASSERT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.opened.front().host, "session");
}

TEST(WidgetHost, ContextMenuChoicesAreStoredAndTheLastRemovalEndsTheHost) {
  Harness h;
  const WidgetInstance sessions{"sessions", WidgetKind::aiSessions, WidgetFamily::small, std::nullopt, {}};
  h.start({sessions});
  ASSERT_TRUE(test::waitUntil([&] { return h.view<SessionsWidgetView>("sessions") != nullptr; }));

  // The three changes are made back to back without waiting; the poll below accepts the file only
  // once it holds all of them, so none may overwrite another.
  h.host->setFamily("sessions", WidgetFamily::medium);
  h.host->setProvider("sessions", ProviderOption::codex);
  h.host->setPosition("sessions", {300, 400});
  ASSERT_TRUE(test::waitUntil([&] {
    const auto stored = WidgetHostStore::load(WidgetHostStore::fileURL());
    return stored.size() == 1 && stored[0].family == WidgetFamily::medium &&
           stored[0].configuration.provider == ProviderOption::codex && stored[0].position == WidgetPosition{300, 400};
  }));
  EXPECT_EQ(h.host->window("sessions")->size(), QSize(364, 170));
  // The window's size is checked directly, but the provider's name comes with a new entry and has
  // to be waited for.
  ASSERT_TRUE(test::waitUntil([&] { return h.view<SessionsWidgetView>("sessions")->currentLayout().name == "Codex"; }));

  h.host->removeWidget("sessions");
  // Quitting is only recorded here, so the host is still there and the emptied file can be
  // checked.
  ASSERT_TRUE(test::waitUntil([&] { return h.quits == 1; }));
  EXPECT_TRUE(WidgetHostStore::load(WidgetHostStore::fileURL()).empty());
}

// With quitWhenEmpty false an empty list opens the chooser, although showChooser is false as well.
TEST(WidgetHost, ChooserAddsWidgetsAndClosingItWithNoneEndsTheHost) {
  Harness h;
  h.start({}, /*showChooser=*/false, /*quitWhenEmpty=*/false);
  ASSERT_TRUE(h.host->chooser());
  EXPECT_TRUE(h.host->chooser()->isVisible());
  EXPECT_EQ(h.quits, 0);

  h.host->chooser()->select(WidgetKind::aiSessions, WidgetFamily::large);
  h.host->chooser()->addSelected();
  ASSERT_EQ(h.host->widgets().size(), 1u);
  EXPECT_EQ(h.host->widgets()[0].kind, WidgetKind::aiSessions);
  EXPECT_EQ(h.host->widgets()[0].family, WidgetFamily::large);
  // The limits widget has no large size: the chooser falls back to one it has.
  h.host->chooser()->select(WidgetKind::aiLimits, WidgetFamily::large);
  EXPECT_EQ(h.host->chooser()->selectedFamily(), WidgetFamily::small);

  h.host->chooser()->close();
  // Gives a quit that closing might have queued the chance to run; without this the check for zero
  // would prove little.
  test::processEvents();
  EXPECT_EQ(h.quits, 0);  // a widget is on the desktop
  // The chooser is closed by now, so removing the last widget leaves nothing to show and the host
  // asks to quit.
  h.host->removeWidget(h.host->widgets()[0].id);
  ASSERT_TRUE(test::waitUntil([&] { return h.quits == 1; }));
}

// The same empty list as in the chooser test; only quitWhenEmpty differs, and it decides between
// ending and offering the chooser.
TEST(WidgetHost, AtLoginWithoutWidgetsTheHostEndsAtOnce) {
  Harness h;
  h.start({}, /*showChooser=*/false, /*quitWhenEmpty=*/true);
  EXPECT_FALSE(h.host->chooser());
  ASSERT_TRUE(test::waitUntil([&] { return h.quits == 1; }));
}

// The setting changes while a normal view is up, and the test then reloads to have it take effect.
TEST(WidgetHost, UpdateRequiredReplacesEveryWidgetsContentOnTheNextReload) {
  Harness h;
  SnapshotStore::save(snapshotWithPercent(12, h.scheduler.clock()));
  h.start({{"limits", WidgetKind::aiLimits, WidgetFamily::small, std::nullopt, {}}});
  ASSERT_TRUE(test::waitUntil([&] { return h.view<UsageWidgetView>("limits") != nullptr; }));
  h.suite->set("updateRequired", true);
  h.host->reloadAll();
  ASSERT_TRUE(h.waitForEntry("limits"));
  // The placeholder is searched for below the content widget, not expected to be the content
  // itself.
  const auto* placeholder = h.host->window("limits")->content()->findChild<ContentUnavailableView*>();
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->content().title, "Update Vesk");
}

namespace {

// Raw bytes, so that a rewrite with equal widgets but different text would show up too. A file
// that cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Delivers the event straight to the window. The local point is worked out from where the window
// is now, so a global point should be taken after earlier moves. A release reports no held
// buttons, as Qt gives the state after the event.
void sendMouse(QWidget* window, QEvent::Type type, QPoint global) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(window->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(window, &event);
}

}  // namespace

TEST(WidgetHost, OnlyTheUsersDragChangesTheSavedLayout) {
  Harness h;
  h.start({{"limits", WidgetKind::aiLimits, WidgetFamily::small, WidgetPosition{700, 300}, {}},
           {"sites", WidgetKind::websites, WidgetFamily::medium, WidgetPosition{40, 260}, {}}});
  // Read after the start, so it is the baseline for whatever the host itself has left in the file.
  const std::string saved = fileBytes(WidgetHostStore::fileURL());
  auto* limits = h.host->window("limits");
  auto* sites = h.host->window("sites");
  ASSERT_TRUE(limits && sites && limits->isVisible() && sites->isVisible());
  // Writes queue on the worker that builds timelines: once a rebuild is shown, any write asked
  // for before it is done.
  auto settle = [&] {
    // Lets the wait that follows a window move run out, so a pending save is queued ahead of the
    // rebuild asked for next.
    h.scheduler.advance(std::chrono::seconds(2));
    h.host->reload("AILimitsWidget");
    return h.waitForEntry("limits");
  };

  // The platform places the windows itself, or reports 0,0 for a place it cannot tell.
  limits->move(0, 0);
  sites->move(512, 384);
  ASSERT_TRUE(settle());
  EXPECT_EQ(fileBytes(WidgetHostStore::fileURL()), saved);

  // A click that drags nothing does not make the next platform move the user's.
  const QPoint grip = sites->geometry().center();
  sendMouse(sites, QEvent::MouseButtonPress, grip);
  sendMouse(sites, QEvent::MouseButtonRelease, grip);
  // If the press had left a drag marked as under way, this move would be saved as the user's.
  sites->move(0, 0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(fileBytes(WidgetHostStore::fileURL()), saved);

  // The user's drag is kept.
  sendMouse(limits, QEvent::MouseButtonPress, limits->geometry().center());
  // The window stands at 0,0 after the platform's move, so dragging by 30,40 should store 30,40
  // and not 730,340, which would be counted from the saved place.
  sendMouse(limits, QEvent::MouseMove, limits->geometry().center() + QPoint(30, 40));
  sendMouse(limits, QEvent::MouseButtonRelease, limits->geometry().center());
  // The platform may tell of the move only once events run: let the settling time pass until
  // the file holds it.
  std::vector<WidgetInstance> stored;
  EXPECT_TRUE(test::waitUntil([&] {
    if (!settle()) return false;
    stored = WidgetHostStore::load(WidgetHostStore::fileURL());
    return stored.size() == 2 && stored[0].position == WidgetPosition{30, 40};
  })) << "the drag is saved";
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].position, (WidgetPosition{30, 40}));
  // This window was moved to 512,384 and then to 0,0, yet its entry keeps the place it started
  // with, even though the file was written again for the other one.
  EXPECT_EQ(stored[1].position, (WidgetPosition{40, 260}));
}

namespace vesk {
namespace {

// However many widgets of whatever sizes are added, each lands inside the work area and
// covers none of the others, a large one already there included.
TEST(WidgetHost, NewWidgetsCoverNoneAndStayInsideTheWorkArea) {
  Harness h;
  // The large widget starts 16 pixels in from the left and the top of the work area, whose top is
  // at 28.
  h.start({{"big", WidgetKind::aiSessions, WidgetFamily::large, WidgetPosition{16, 44}, {}}}, false, false);
  const WidgetFamily sizes[] = {WidgetFamily::large, WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large,
                                WidgetFamily::small, WidgetFamily::medium};
  // With the one already there this makes three large widgets. Side by side they take 3 × 364 =
  // 1092 of the 1280 pixels, so the sizes leave room for a layout without overlap.
  for (WidgetFamily family : sizes) h.host->addWidget(WidgetKind::aiSessions, family);
  std::vector<QRect> places;
  for (const WidgetInstance& widget : h.host->widgets()) {
    // The position is read without waiting, so addWidget has to choose it before it returns.
    ASSERT_TRUE(widget.position) << widget.id;
    const WidgetSize size = widgetSize(widget.family);
    places.emplace_back(widget.position->x, widget.position->y, size.width, size.height);
    EXPECT_TRUE(Harness::kWorkArea.contains(places.back())) << widget.id;
  }
  ASSERT_EQ(places.size(), 7u);
  // Starting b after a compares each pair once, 21 pairs for seven widgets, and no widget with
  // itself.
  for (size_t a = 0; a < places.size(); ++a)
    for (size_t b = a + 1; b < places.size(); ++b) EXPECT_FALSE(places[a].intersects(places[b])) << a << " and " << b;
}

}  // namespace
}  // namespace vesk
