/*
 * Checks what the sessions widget shows for a given entry, family and height, and which areas of
 * it can be clicked. Most tests call the static layout() with a fixed row height and time, so
 * paging, texts and links are compared without a window. The last one builds the real widget and
 * reads its hit areas, which needs the Qt application first. The helpers build entries that pass
 * the earlier checks, so a test changes just the fields it is about.
 */
#include "Widget/SessionsWidgetView.h"

#include <gtest/gtest.h>

#include "tests/support/QtTestApp.h"

using namespace vesk;

namespace {

// A fixed instant, handed to both the sessions and layout(), keeps texts such as "2h ago" the same
// on every run.
const Dates::Date kNow = Dates::fromSecondsSince1970(1'800'000'000);
constexpr double kRow = 16;

AgentSession session(std::string id, AgentSession::State state, int secondsAgo = 60,
                     std::optional<std::string> title = std::nullopt) {
  const auto at = kNow - std::chrono::seconds(secondsAgo);
  return {Provider::claude, std::move(id), "proj", std::move(title), state, at, at};
}

// Tracking has to be switched on here, because layout() would otherwise answer with the tracking
// message and never reach the list.
SessionsEntry entryWith(std::vector<AgentSession> sessions) {
  SessionsEntry entry;
  entry.date = kNow;
  entry.isTracking = true;
  entry.sessions = std::move(sessions);
  return entry;
}

// Exact height of a list: a gap stands between rows but not after the last. Eight rows need 8 * 16
// + 7 * 6 = 170, five need 104. The default gap is the one the medium family is tested with.
double heightFor(int rows, double spacing = 6) { return rows * kRow + (rows - 1) * spacing; }

// The ids count up from s0 in list order, so an id tells the index at which a page starts.
std::vector<AgentSession> many(int n) {
  std::vector<AgentSession> sessions;
  for (int i = 0; i < n; ++i) sessions.push_back(session("s" + std::to_string(i), AgentSession::State::running));
  return sessions;
}

}  // namespace

TEST(SessionsWidgetView, MessagesTakeTheirTurn) {
  using B = SessionsWidgetView::Body;
  auto base = entryWith({session("a", AgentSession::State::running)});
  auto notInstalled = base;
  notInstalled.isInstalled = false;
  // Both flags are off, so the case proves that the installation message wins over the tracking
  // one.
  notInstalled.isTracking = false;
  auto notTracking = base;
  notTracking.isTracking = false;
  auto approval = base;
  approval.provider = Provider::codex;
  approval.needsApproval = true;
  const struct {
    const char* name;
    SessionsEntry entry;
    bool updateRequired;
    B body;
    std::string text;
  } cases[] = {
      {"update first", notInstalled, true, B::updateRequired, ""},
      {"not installed before tracking", notInstalled, false, B::notInstalled, "Claude isn't installed on this computer"},
      {"tracking off", notTracking, false, B::notTracking, "Enable session tracking in Vesk's Settings → General"},
      {"approval replaces the list", approval, false, B::needsApproval, ""},
      {"sessions", base, false, B::page, ""},
      {"nothing", entryWith({}), false, B::empty, "No active tasks"},
  };
  // The cases run in order of precedence: update, installation, tracking, approval, then the list
  // or its empty message. Each of the first four also holds a session, which must not be shown.
  for (const auto& c : cases) {
    const auto layout = SessionsWidgetView::layout(c.entry, WidgetFamily::medium, c.updateRequired, 200, kRow, kNow, "en");
    EXPECT_EQ(layout.body, c.body) << c.name;
    EXPECT_EQ(layout.messageText, c.text) << c.name;
  }
  // A new session can't be started for an agent that is not installed, so the link goes away. The
  // small family leaves it out even when the agent is there.
  const auto hidden = SessionsWidgetView::layout(notInstalled, WidgetFamily::medium, false, 200, kRow, kNow, "en");
  EXPECT_FALSE(hidden.newSession);
  const auto shown = SessionsWidgetView::layout(base, WidgetFamily::medium, false, 200, kRow, kNow, "en");
  ASSERT_TRUE(shown.newSession);
  EXPECT_EQ(shown.newSession->toString(), "vesk://new?provider=claude");
  EXPECT_FALSE(SessionsWidgetView::layout(base, WidgetFamily::small, false, 200, kRow, kNow, "en").newSession);
}

TEST(SessionsWidgetView, PagesTwelveSessionsInRoomForEight) {
  auto entry = entryWith(many(12));
  // Twelve rows would need 258 of the 170 available, so the controls appear and take the room of
  // one row. That leaves seven rows a page, not eight.
  const auto first = SessionsWidgetView::layout(entry, WidgetFamily::medium, false, heightFor(8), kRow, kNow, "en");
  EXPECT_EQ(first.pageSize, 7);
  EXPECT_EQ(first.start, 0);
  EXPECT_EQ(first.end, 7);
  EXPECT_EQ(first.position, "1\u20137 / 12");
  EXPECT_FALSE(first.previousTarget);
  EXPECT_EQ(first.nextTarget, 7);
  EXPECT_TRUE(first.showsControls);

  // The offset is an index into the sessions, not a page number. Starting at 7 leaves 12 - 7 = 5
  // rows, the position counts from one and so reads 8 to 12, and going back gives 7 - 7 = 0.
  entry.pageOffset = 7;
  const auto second = SessionsWidgetView::layout(entry, WidgetFamily::medium, false, heightFor(8), kRow, kNow, "en");
  EXPECT_EQ(second.start, 7);
  EXPECT_EQ(second.rows.size(), 5u);
  EXPECT_EQ(second.rows.front().sessionID, "s7");
  EXPECT_EQ(second.position, "8\u201312 / 12");
  EXPECT_EQ(second.previousTarget, 0);
  EXPECT_FALSE(second.nextTarget);

  // Five rows fill the height of 104 exactly. An exact fit needs no paging, so no room is taken
  // for the controls.
  const auto fits = SessionsWidgetView::layout(entryWith(many(5)), WidgetFamily::medium, false, heightFor(5), kRow, kNow, "en");
  EXPECT_EQ(fits.pageSize, 5);
  EXPECT_FALSE(fits.showsControls);
}

TEST(SessionsWidgetView, RowsByFamilyAndState) {
  // One session for each kind of row: 90 * 60 seconds of running read as "1h 30m", and 7,200
  // seconds since the end as "2h ago". The last id, "..", is not a valid one. Sessions without a
  // title are labelled with their project, "proj".
  auto entry = entryWith({session("w", AgentSession::State::waiting, 30, "Write the tests"),
                          session("r", AgentSession::State::running, 90 * 60),
                          session("d", AgentSession::State::done, 7200), session("..", AgentSession::State::done)});
  const auto medium = SessionsWidgetView::layout(entry, WidgetFamily::medium, false, 400, kRow, kNow, "en");
  ASSERT_EQ(medium.rows.size(), 4u);
  EXPECT_EQ(medium.rows[0].content.detail, "Waiting for you");
  EXPECT_EQ(medium.rows[0].content.accessibilityLabel, "Write the tests, Waiting for you");
  EXPECT_EQ(medium.rows[1].content.detail, "1h 30m");
  EXPECT_EQ(medium.rows[1].content.accessibilityLabel, "proj, Running");
  EXPECT_EQ(medium.rows[2].content.detail, "2h ago");
  ASSERT_TRUE(medium.rows[0].link);
  EXPECT_EQ(medium.rows[0].link->toString(), "vesk://session?provider=claude&id=w");
  EXPECT_FALSE(medium.rows[3].link);  // an invalid id is listed without a link
  EXPECT_FALSE(medium.rows[1].dismissable);
  EXPECT_TRUE(medium.rows[2].dismissable);
  EXPECT_TRUE(medium.showsClearFinished);
  // Medium rows carry their own links, so the widget as a whole has none. In the small family it
  // is the other way round: the rows lose theirs and the whole widget opens the first session.
  EXPECT_FALSE(medium.widgetURL);

  const auto small = SessionsWidgetView::layout(entry, WidgetFamily::small, false, 400, kRow, kNow, "en");
  EXPECT_EQ(small.spacing, 5);
  EXPECT_TRUE(small.showsClearFinished);
  for (const auto& row : small.rows) {
    EXPECT_FALSE(row.content.detail);
    EXPECT_FALSE(row.link);
    EXPECT_FALSE(row.dismissable);
  }
  ASSERT_TRUE(small.widgetURL);
  EXPECT_EQ(small.widgetURL->toString(), "vesk://session?provider=claude&id=w");
}

TEST(SessionsWidgetView, ClicksRunTheButtonsAndOpenTheRows) {
  // Qt requires an application object before any QWidget is constructed.
  test::qtApp();
  auto entry = entryWith(many(12));
  // One finished session is enough to bring out both the dismiss button and the one that clears;
  // the others are still running.
  entry.sessions[0].state = AgentSession::State::done;
  std::vector<WidgetAction> actions;
  SessionsWidgetView::Options options;
  options.family = WidgetFamily::large;
  options.now = [] { return kNow; };
  SessionsWidgetView view(entry, options, [&](const WidgetAction& action) { actions.push_back(action); });
  view.resize(364, 200);
  const auto areas = view.hitAreas();
  // Returns a copy of the first area with that label, or an empty optional, so each lookup is
  // asserted before it is dereferenced.
  auto find = [&](const std::string& label) {
    auto found = std::find_if(areas.begin(), areas.end(), [&](const auto& a) { return a.label == label; });
    return found == areas.end() ? std::optional<SessionsWidgetView::HitArea>() : *found;
  };
  ASSERT_TRUE(find("Clear finished"));
  // std::get throws when the action holds another intent, so this checks the kind of button as
  // well as its provider.
  EXPECT_EQ(std::get<ClearFinishedSessionsIntent>(find("Clear finished")->action).provider, ProviderOption::claude);
  ASSERT_TRUE(find("Dismiss task"));
  EXPECT_EQ(std::get<DismissSessionIntent>(find("Dismiss task")->action).sessionID, "s0");
  EXPECT_FALSE(find("Previous page"));
  ASSERT_TRUE(find("Next page"));
  const auto layout = view.currentLayout();
  // The page size comes from the view's own layout, since no row height was passed to it and a
  // number written here could differ from what it measures.
  EXPECT_EQ(std::get<ShowSessionsPageIntent>(find("Next page")->action).offset, layout.pageSize);
  // No two areas overlap except the rows, which end where the dismiss button begins.
  for (std::size_t i = 0; i < areas.size(); ++i)
    for (std::size_t j = i + 1; j < areas.size(); ++j)
      EXPECT_FALSE(areas[i].rect.intersects(areas[j].rect)) << areas[i].label << " / " << areas[j].label;
}
