/*
 * Checks that saved widgets come back equal from the store file, and that decoding bad text gives
 * fewer widgets or default values instead of an error. The first test writes and reads a real
 * file; the other two pass text straight to decode, which load's callers never see.
 */
#include "Widget/WidgetHostStore.h"

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

using namespace vesk;

TEST(WidgetHostStore, WidgetsRoundTripThroughTheFile) {
  test::TempHome home;
  // The two widgets differ in their optional parts: one has a place with a negative x, the other
  // has none and a provider other than the default.
  WidgetInstance limits{"a", WidgetKind::aiLimits, WidgetFamily::medium, WidgetPosition{-20, 300}, {}};
  WidgetInstance sessions{"b", WidgetKind::aiSessions, WidgetFamily::large, std::nullopt, {ProviderOption::codex}};
  const auto file = WidgetHostStore::fileURL();
  WidgetHostStore::save(file, {limits, sessions});
  EXPECT_EQ(WidgetHostStore::load(file), (std::vector<WidgetInstance>{limits, sessions}));
  EXPECT_TRUE(WidgetHostStore::load(home.root() / "missing.json").empty());
}

TEST(WidgetHostStore, DamagedFilesAndEntriesFallBackQuietly) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> ids;
  } cases[] = {
      {"not JSON", "{\"widgets\": [", {}},
      {"not an object", "[1, 2]", {}},
      {"widgets not a list", R"({"widgets": {"id": "a"}})", {}},
      {"unknown kind and missing id skipped",
       R"({"widgets": [{"id": "a", "kind": "ClockWidget"}, {"kind": "AILimitsWidget"}, {"id": "b", "kind": "AILimitsWidget"}]})",
       {"b"}},
      {"repeated id keeps the first",
       R"({"widgets": [{"id": "a", "kind": "AILimitsWidget"}, {"id": "a", "kind": "WebsitesWidget"}]})", {"a"}},
      {"entries of the wrong type skipped", R"({"widgets": [7, null, {"id": 3, "kind": "AILimitsWidget"}]})", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    // Only the ids are compared, in decoded order, so a case shows which entries survive and not
    // what their other fields hold.
    for (const auto& widget : WidgetHostStore::decode(c.text)) ids.push_back(widget.id);
    EXPECT_EQ(ids, c.ids) << c.name;
  }
}

TEST(WidgetHostStore, UnsupportedValuesBecomeDefaults) {
  const auto widgets = WidgetHostStore::decode(R"({"widgets": [
    {"id": "a", "kind": "AILimitsWidget", "family": "large", "x": 10},
    {"id": "b", "kind": "AISessionsWidget", "family": "huge", "provider": "gemini", "x": 1e12, "y": 5},
    {"id": "c", "kind": "AISessionsWidget", "family": "medium", "provider": "codex", "x": 4, "y": 5}]})");
  // Fatal on purpose: the lines below index three elements.
  ASSERT_EQ(widgets.size(), 3u);
  EXPECT_EQ(widgets[0].family, WidgetFamily::small);  // the limits widget has no large size
  EXPECT_FALSE(widgets[0].position);                  // half a position is none
  EXPECT_EQ(widgets[1].family, WidgetFamily::small);
  EXPECT_EQ(widgets[1].configuration.provider, ProviderOption::claude);
  // The y of 5 is usable, but an x of 1e12 is rejected, and that drops the whole position.
  EXPECT_FALSE(widgets[1].position);
  EXPECT_EQ(widgets[2].family, WidgetFamily::medium);
  EXPECT_EQ(widgets[2].configuration.provider, ProviderOption::codex);
  EXPECT_EQ(widgets[2].position, (WidgetPosition{4, 5}));
}
