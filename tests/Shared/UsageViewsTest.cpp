/*
 * Checks the usage display mostly as plain data: helpers build a usage value, turn it into row or
 * view content at a fixed time, and the tests compare texts, tones and footers. This covers the
 * level thresholds, reset times, outdated data, errors, setup notes and credits without a window.
 * Only the bar and the final view test draw, into an image, and these first create the shared
 * application object.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "Shared/Usage/ProviderLogo.h"
#include "Shared/Usage/ProviderUsageView.h"
#include "Shared/Usage/UsageBar.h"
#include "Shared/Style/UsageStyle.h"

using namespace vesk;
using namespace std::chrono_literals;
using Content = ProviderUsageContent;
using UsageStyle::Tone;

namespace {

// A fixed moment that ages and reset times are counted from, so results don't depend on the clock.
const Dates::Date kNow = Dates::fromSecondsSince1970(1'760'000'000);

QApplication& application() {
  // QApplication keeps a reference to argc and uses argv for its whole life, so all three must be
  // static rather than locals.
  static int argc = 1;
  static char name[] = "usage-views-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's post routines must not run during static destruction.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// The row is 300 minutes long and formatted for "en", so tests vary only the percentage, the reset
// time and whether it is shown.
UsageWindowRowContent row(double percent, std::optional<Dates::Date> resetsAt = std::nullopt, bool showsReset = true) {
  return UsageWindowRow::content(UsageWindow{.id = "w", .minutes = 300, .usedPercent = percent, .resetsAt = resetsAt},
                                 kNow, showsReset, "en");
}

// One window at 40 %, which is below the warning level, so a status seen in a test comes from the
// age, error or setup it sets.
ProviderUsage usage(std::optional<Dates::Date> updatedAt = kNow) {
  return ProviderUsage{.provider = Provider::codex, .windows = {UsageWindow{.id = "codex-300", .minutes = 300, .usedPercent = 40}},
                       .updatedAt = updatedAt};
}

// The transient flag decides whether an error shows while the data is still recent; compact
// selects the small layout.
Content content(const ProviderUsage& value, bool compact = false, bool transient = true) {
  return ProviderUsageView::content(value, kNow, {compact, transient, true, "en"});
}

}  // namespace

TEST(UsageStyle, LevelsAndTheirColours) {
  struct Case { double fraction; MetricLevel level; };
  // The bounds belong to the higher level: 0.7 is already a warning and 0.9 already critical.
  // Fractions below 0 or above 1 still get a level.
  for (auto [fraction, level] : {Case{-0.5, MetricLevel::normal}, Case{0.699, MetricLevel::normal},
                                 Case{0.7, MetricLevel::warning}, Case{0.899, MetricLevel::warning},
                                 Case{0.9, MetricLevel::critical}, Case{1.3, MetricLevel::critical}}) {
    EXPECT_EQ(fractionLevel(fraction), level) << fraction;
  }
  EXPECT_TRUE(UsageStyle::barFill(MetricLevel::normal).gradient);
  EXPECT_EQ(UsageStyle::barFill(MetricLevel::warning).color, QColor(255, 149, 0));
  EXPECT_EQ(UsageStyle::barFill(MetricLevel::critical).color, QColor(255, 59, 48));
  EXPECT_EQ(UsageStyle::brandGradient()[0], QColor(167, 139, 250));
  EXPECT_EQ(UsageStyle::brandGradient()[2], QColor(56, 189, 248));
}

TEST(UsageWindowRow, PercentWeightAndColourFollowTheLevel) {
  // The text is rounded but the level is not: 69.9 reads 70% and yet stays normal, while exactly
  // 70 turns bold and orange.
  auto normal = row(69.9);
  EXPECT_EQ(normal.percent, "70%");
  EXPECT_FALSE(normal.bold);
  EXPECT_EQ(normal.percentTone, Tone::primary);
  auto warning = row(70);
  EXPECT_TRUE(warning.bold);
  EXPECT_EQ(warning.percentTone, Tone::orange);
  EXPECT_TRUE(warning.accent);
  EXPECT_EQ(row(90).percentTone, Tone::red);
  // Use above the limit is capped in both text and bar, so 120 gives 100% and 1.0, and a negative
  // value gives an empty bar.
  auto over = row(120);
  EXPECT_EQ(over.percent, "100%");
  EXPECT_EQ(over.percentTone, Tone::red);
  EXPECT_EQ(over.barFraction, 1.0);
  EXPECT_EQ(row(-5).barFraction, 0.0);
  EXPECT_EQ(row(10).label, "5 h");
}

TEST(UsageWindowRow, ResetTimeOnlyWhenAheadAndShown) {
  EXPECT_TRUE(row(1, kNow + 2h).reset);
  EXPECT_FALSE(row(1, kNow - 1s).reset);
  // A reset falling exactly now counts as past, so the time must be strictly ahead.
  EXPECT_FALSE(row(1, kNow).reset);
  EXPECT_FALSE(row(1, kNow + 2h, false).reset);
}

TEST(UsageBar, FillNeverNarrowerThanThreePoints) {
  // Zero would give no width, so the minimum of 3 applies; half of 200 is well above it and stays
  // 100.
  EXPECT_EQ(UsageBar::fillWidth(200, 0), 3);
  EXPECT_EQ(UsageBar::fillWidth(200, 0.5), 100);
  application();
  QImage image(100, 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  UsageBar::paint(painter, QRectF(0, 0, 100, 4), 0, Qt::black);
  painter.end();
  // Column 1 lies inside the 3 wide stub. The gradient starts at violet (167, 139, 250), where
  // blue exceeds green, unlike the black passed as the colour.
  QColor stub = image.pixelColor(1, 2);
  EXPECT_GT(stub.blue(), stub.green()) << "a 0 % bar still shows a stub in the brand gradient";
  EXPECT_LT(image.pixelColor(50, 2).alpha(), 60) << "past the stub only the faint track";
}

TEST(ProviderUsageView, StatusIconsErrorsAndStaleness) {
  auto fresh = usage();
  EXPECT_EQ(content(fresh).status, Content::Status::none);

  auto outdated = usage(kNow - 31min);
  EXPECT_EQ(content(outdated).status, Content::Status::outdated);
  EXPECT_EQ(content(outdated).statusText, "Outdated data");
  // Data exactly 30 minutes old still counts as current; the 31 minute case above is past the
  // limit.
  EXPECT_EQ(content(usage(kNow - 30min)).status, Content::Status::none);

  // With data only 10 minutes old, a failure stays hidden unless transient errors are asked for.
  auto failing = usage(kNow - 10min);
  failing.error = "codex app-server timed out";
  auto hidden = content(failing, false, false);
  EXPECT_EQ(hidden.status, Content::Status::none);
  EXPECT_EQ(hidden.footer, Content::Footer::none);
  auto shown = content(failing, false, true);
  EXPECT_EQ(shown.status, Content::Status::error);
  EXPECT_EQ(shown.statusText, "codex app-server timed out");
  EXPECT_EQ(shown.footer, Content::Footer::error);
  EXPECT_EQ(shown.footerMaxLines, 2);

  // Once the data is older than the limit, the error shows even with transient errors turned off.
  failing.updatedAt = kNow - 31min;
  EXPECT_EQ(content(failing, false, false).footer, Content::Footer::error);
  auto compact = content(failing, true, false);
  EXPECT_EQ(compact.status, Content::Status::error);
  EXPECT_EQ(compact.footer, Content::Footer::none) << "compact shows no error text";
  EXPECT_TRUE(compact.rows.size() == 1 && !compact.rows[0].reset);
}

TEST(ProviderUsageView, SetupNoteOnlyWithoutWindows) {
  ProviderUsage signedOut{.provider = Provider::claude, .setup = ProviderSetup::claudeCodeSignedOut};
  auto shown = content(signedOut);
  EXPECT_EQ(shown.footer, Content::Footer::setup);
  EXPECT_EQ(shown.footerText, "Sign in to Claude Code with your Claude subscription to see its limits.");
  EXPECT_EQ(shown.footerMaxLines, 3);
  EXPECT_EQ(shown.status, Content::Status::none);
  EXPECT_EQ(content(signedOut, true).footerMaxLines, 2);
  EXPECT_EQ(shown.name, "Claude");
  // A small widget's two lines hold the short form whole, for every setup step: never a
  // sentence cut in the middle.
  for (const auto setup : {ProviderSetup::claudeCodeMissing, ProviderSetup::claudeCodeSignedOut,
                           ProviderSetup::codexSignedOut}) {
    const ProviderUsage waiting{.provider = setup == ProviderSetup::codexSignedOut ? Provider::codex : Provider::claude,
                                .setup = setup};
    const auto small = content(waiting, true);
    EXPECT_EQ(small.footerText, shortMessage(setup)) << rawValue(setup);
    // The length limit stands in for measuring text: 42 characters is what the test accepts as
    // fitting two lines.
    EXPECT_LE(small.footerText.size(), 42u) << small.footerText;
    EXPECT_EQ(content(waiting).footerText, message(setup)) << rawValue(setup);
  }

  // Existing windows take precedence, so the leftover setup step adds no footer.
  auto withWindows = usage();
  withWindows.setup = ProviderSetup::claudeCodeSignedOut;
  EXPECT_EQ(content(withWindows).footer, Content::Footer::none);
}

TEST(ProviderUsageView, ExtrasAndPlan) {
  auto value = usage();
  value.plan = "pro";
  value.planMultiplier = 20;
  // The second field marks unlimited credits. The amount gains a thousands separator, and the wide
  // layout puts "Credits: " before it while compact shows the number alone.
  value.credits = Credits{*Decimal::parse("1234.5"), false};
  value.resetCredits = 2;
  auto full = content(value);
  EXPECT_EQ(full.plan, "Pro 20\u00D7");
  ASSERT_EQ(full.extras.size(), 2u);
  EXPECT_EQ(full.extras[0].title, "Credits: 1,234.5");
  EXPECT_EQ(full.extras[0].help, "Credits: 1,234.5");
  EXPECT_EQ(full.extras[1].title, "2");
  EXPECT_EQ(full.extras[1].accessibilityText, "Available limit resets: 2");
  EXPECT_TRUE(full.extrasInHeader);
  auto compact = content(value, true);
  EXPECT_EQ(compact.extras[0].title, "1,234.5");
  EXPECT_TRUE(compact.extrasRow);

  // Zero credits and zero resets are left out altogether, which also removes the compact extras
  // row.
  value.credits = Credits{Decimal(), false};
  value.resetCredits = 0;
  EXPECT_TRUE(content(value).extras.empty());
  EXPECT_FALSE(content(value, true).extrasRow);
  // The unlimited flag outranks the zero amount, so the entry returns as an infinity sign, with
  // words for screen readers.
  value.credits = Credits{Decimal(), true};
  EXPECT_EQ(content(value).extras[0].title, "\u221E");
  EXPECT_EQ(content(value).extras[0].accessibilityText, "Unlimited credits");
}

TEST(ProviderUsageView, BuildsAndDrawsOffscreen) {
  application();
  auto value = usage(kNow - 2h);
  value.error = "<b>not markup</b>";
  ProviderUsageView view(value, kNow, {});
  // The view is never shown, so it must be given its size by hand before an image of that size can
  // be rendered.
  view.resize(view.sizeHint());
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  view.render(&image);
  EXPECT_GT(view.sizeHint().height(), 20);
  EXPECT_STREQ(ProviderLogo::assetName(Provider::claude, false), "ClaudeGlyph");
  EXPECT_STREQ(ProviderLogo::assetName(Provider::codex, true), "CodexLogo");
  auto logo = ProviderLogo::image(Provider::claude, true, 14);
  EXPECT_EQ(logo.size(), QSize(14, 14));
}
