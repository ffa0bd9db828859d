/*
 * Checks which body the usage widget picks, how its family changes the layout, and how the age of
 * a reading shows over a timeline. Selection is tested on the static layout(), while the outdated
 * mark is tested by joining UsageTimelineProvider's entries with ProviderUsageView::content(). The
 * last test builds the widget and counts its provider blocks.
 */
#include "Widget/UsageWidgetView.h"

#include <gtest/gtest.h>

#include "Shared/Usage/ProviderUsageView.h"
#include "Widget/UsageTimelineProvider.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;

namespace {
const Dates::Date kNow = Dates::fromSecondsSince1970(1'800'000'000);

// The error is stored beside the windows, so a failed reading still carries usage numbers. The age
// is cut to whole seconds.
ProviderUsage reading(Provider provider, double updatedSecondsAgo, std::optional<std::string> error = std::nullopt) {
  ProviderUsage usage;
  usage.provider = provider;
  usage.windows = {{"w", 300, std::nullopt, 40, std::nullopt}};
  usage.updatedAt = kNow - std::chrono::seconds(static_cast<long long>(updatedSecondsAgo));
  usage.error = std::move(error);
  return usage;
}
}  // namespace

TEST(UsageWidgetView, ViewSelection) {
  // Codex is put first on purpose: a layout that sorted by provider would fail the order check
  // further down.
  const UsageSnapshot some{{reading(Provider::codex, 10), reading(Provider::claude, 10)}};
  const struct {
    const char* name;
    std::optional<UsageSnapshot> snapshot;
    bool updateRequired;
    WidgetFamily family;
    UsageWidgetView::Body body;
  } cases[] = {
      {"update wins over data", some, true, WidgetFamily::medium, UsageWidgetView::Body::updateRequired},
      {"no file", std::nullopt, false, WidgetFamily::small, UsageWidgetView::Body::waitingForData},
      {"empty list", UsageSnapshot{}, false, WidgetFamily::small, UsageWidgetView::Body::waitingForData},
      {"data", some, false, WidgetFamily::small, UsageWidgetView::Body::providers},
  };
  for (const auto& c : cases) {
    const auto layout = UsageWidgetView::layout({kNow, c.snapshot}, c.family, c.updateRequired);
    EXPECT_EQ(layout.body, c.body) << c.name;
  }
  // The placeholder says what is missing.
  const auto waiting = UsageWidgetView::layout({kNow, std::nullopt}, WidgetFamily::small, false);
  EXPECT_EQ(waiting.message.title, "Waiting for data");
  EXPECT_EQ(waiting.message.description, "Vesk reads the limits every 2 minutes");
  // No file and an empty provider list share one body but not one message: the first waits for a
  // reading, the second means that no agent was found.
  const auto noAgents = UsageWidgetView::layout({kNow, UsageSnapshot{}}, WidgetFamily::small, false);
  EXPECT_EQ(noAgents.message.title, "No agent installed");
  EXPECT_EQ(noAgents.message.description, "Install Claude Code or Codex to see their limits");
  EXPECT_EQ(UsageWidgetView::layout({kNow, some}, WidgetFamily::small, true).message.title, "Update Vesk");

  const auto small = UsageWidgetView::layout({kNow, some}, WidgetFamily::small, false);
  EXPECT_TRUE(small.isCompact);
  EXPECT_EQ(small.spacing, 8);
  ASSERT_EQ(small.blocks.size(), 2u);
  EXPECT_EQ(small.blocks[0].provider, Provider::codex);  // the snapshot's order
  const auto medium = UsageWidgetView::layout({kNow, some}, WidgetFamily::medium, false);
  EXPECT_FALSE(medium.isCompact);
  EXPECT_EQ(medium.spacing, 10);
}

TEST(UsageWidgetView, OutdatedMarkAppearsAtTheRightEntryAndTransientErrorsStayHidden) {
  // Claude's reading is 1,700 seconds old at the first entry and 1,700 + 300 = 2,000 at the
  // second, so the mark has to appear from index 1 on. It does so without a new read, because
  // content() measures the age against the entry's date.
  const UsageSnapshot snapshot{{reading(Provider::claude, 1700), reading(Provider::codex, 100, "Server busy")}};
  const auto timeline = UsageTimelineProvider::timeline(kNow, snapshot);
  ProviderUsageView::Options options;
  options.showsTransientErrors = false;
  for (std::size_t i = 0; i < timeline.entries.size(); ++i) {
    const auto& entry = timeline.entries[i];
    const auto claude = ProviderUsageView::content(entry.snapshot->providers[0], entry.date, options);
    EXPECT_EQ(claude.status, i == 0 ? ProviderUsageContent::Status::none : ProviderUsageContent::Status::outdated) << i;
  }
  // The reading is just 100 seconds old, so with transient errors switched off the "Server busy"
  // text must leave neither a status nor a footer.
  const auto codex = ProviderUsageView::content(snapshot.providers[1], kNow, options);
  EXPECT_EQ(codex.status, ProviderUsageContent::Status::none);
  EXPECT_EQ(codex.footer, ProviderUsageContent::Footer::none);
}

namespace {
int blocks(const QWidget& view) {
  int count = 0;
  // findChildren searches the whole tree below the view, so blocks nested in inner containers
  // count too. The cast yields null for other widgets, which adds zero.
  for (auto* child : view.findChildren<QWidget*>()) count += dynamic_cast<ProviderUsageView*>(child) != nullptr;
  return count;
}
}  // namespace

TEST(UsageWidgetView, BuildsABlockPerProviderOffscreen) {
  // The application object has to exist before the two views are built.
  test::qtApp();
  const UsageSnapshot snapshot{{reading(Provider::claude, 10), reading(Provider::codex, 10)}};
  UsageWidgetView view({kNow, snapshot}, WidgetFamily::medium, false);
  EXPECT_EQ(blocks(view), 2);
  UsageWidgetView waiting({kNow, std::nullopt}, WidgetFamily::small, false);
  // Without a snapshot there is a placeholder but no provider block.
  EXPECT_EQ(blocks(waiting), 0);
}
