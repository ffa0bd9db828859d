/*
 * Pins the behaviour of the website widgets at two levels. The tests up to the response curve call
 * static helpers with fixed inputs, so they need neither a monitor nor a widget. The last two each
 * build their own Views and drive a real editor or settings tab: they set field text, call save()
 * or addSite() directly, then read the outcome from the widget and from the monitor's list. What
 * depends on the cloud account is awaited with waitUntil, because the tab may catch up only after
 * the call has returned.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include "App/Websites/ResponseTimeChart.h"
#include "App/Websites/SiteEditor.h"
#include "App/Websites/SiteHistoryView.h"
#include "App/Websites/SiteRow.h"
#include "App/Websites/WebsitesSettings.h"
#include "Shared/Style/SystemColors.h"
#include "tests/App/Websites/WebsiteViews.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;
using namespace std::chrono_literals;
using Health = SiteState::Health;

using test::Views;

// Tabs, line breaks and the no-break space U+00A0 count as blank too; one other character is
// enough to enable the buttons.
TEST(WebsiteViews, AddressesOfBlanksKeepSaveAndAddDisabled) {
  for (const auto& [address, enabled] : std::vector<std::pair<QString, bool>>{
           {"", false}, {"   ", false}, {"\t \u00A0", false}, {" example.com ", true}, {"\nx", true}}) {
    EXPECT_EQ(SiteEditor::hasAddress(address), enabled) << address.toStdString();
  }
}

TEST(WebsiteViews, IntervalsBelowThePlanAreListedButNotSelectable) {
  const auto choices = WebsitesSettings::intervalChoices(15);
  std::vector<std::int64_t> selectable;
  for (const auto& choice : choices) {
    if (choice.selectable) selectable.push_back(choice.minutes);
  }
  EXPECT_EQ(selectable, (std::vector<std::int64_t>{15, 30}));
  EXPECT_EQ(choices.front(), (WebsitesSettings::IntervalChoice{1, "1 min", false}));
}

TEST(WebsiteViews, UptimeColoursAndTexts) {
  const QColor text(Qt::black);
  // Both limits are inclusive: 0.999 is still green and 0.99 still orange, while 0.9989 and 0.9899
  // each fall to the next colour.
  EXPECT_EQ(SiteHistoryView::uptimeColor(0.999, text), SystemColors::green());
  EXPECT_EQ(SiteHistoryView::uptimeColor(0.9989, text), SystemColors::orange());
  EXPECT_EQ(SiteHistoryView::uptimeColor(0.99, text), SystemColors::orange());
  EXPECT_EQ(SiteHistoryView::uptimeColor(0.9899, text), SystemColors::red());
  EXPECT_EQ(SiteHistoryView::uptimeText(std::nullopt, "en"), "\u2013");
  EXPECT_EQ(SiteHistoryView::uptimeText(0.99954, "en"), "99.95%");
}

// Abbreviated unit names, at most two units, zero units left out, at least a minute.
TEST(WebsiteViews, OutageDurationsUseAbbreviatedUnits) {
  const Dates::Date start = Dates::fromSecondsSince2001(787000000);
  struct Case {
    std::optional<std::chrono::seconds> length;
    const char* expected;
  };
  // Smaller units are cut, not rounded: 2h 5m 59s stays "2h 5m", and 26h 30min loses its minutes
  // as a third unit. A zero unit takes no place, so 24h 1min gives "1d 1m".
  for (const Case& test : {Case{20s, "1m"}, Case{0s, "1m"}, Case{48h, "2d"}, Case{26h + 30min, "1d 2h"},
                           Case{2h + 5min + 59s, "2h 5m"}, Case{24h + 1min, "1d 1m"}, Case{std::nullopt, "ongoing"}}) {
    SiteIncident incident{0, start, std::nullopt, "reason"};
    if (test.length) incident.ended = start + *test.length;
    EXPECT_EQ(SiteHistoryView::durationText(incident, "en"), test.expected);
  }
}

TEST(WebsiteViews, TheResponseAxisShowsTheLargestValueInWholeMillisecondsOfTheLocale) {
  const struct {
    double milliseconds;
    const char* locale;
    const char* text;
  } cases[] = {{0, "en", "0"}, {87.5, "en", "88"}, {1234.4, "en", "1,234"}, {1234.6, "de", "1.235"}};
  for (const auto& c : cases)
    EXPECT_EQ(ResponseTimeChart::topLabel(c.milliseconds, c.locale).toStdString(), c.text) << c.milliseconds << " " << c.locale;
}

TEST(WebsiteViews, TheResponseCurveNeverLeavesTheRangeOfItsNeighbours) {
  // Level stretches beside steep drops, and a peak at 90, are where a plain smooth curve would
  // overshoot its points.
  const std::vector<QPointF> points = {{0, 100}, {10, 100}, {20, 10}, {30, 10}, {40, 90}, {50, 20}};
  const QPainterPath curve = ResponseTimeChart::monotoneCurve(points);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double low = std::min(points[i].y(), points[i + 1].y());
    const double high = std::max(points[i].y(), points[i + 1].y());
    for (double x = points[i].x(); x <= points[i + 1].x(); x += 0.5) {
      // The y of the curve at x, from the path's polygon.
      const auto polygon = curve.toFillPolygon();
      double y = std::nan("");
      for (int k = 0; k + 1 < polygon.size(); ++k) {
        // Requiring x to grow skips vertical and backward segments, which also keeps the divisor
        // below from being zero.
        if (polygon[k].x() <= x && x <= polygon[k + 1].x() && polygon[k + 1].x() > polygon[k].x()) {
          y = polygon[k].y() + (polygon[k + 1].y() - polygon[k].y()) * (x - polygon[k].x()) / (polygon[k + 1].x() - polygon[k].x());
          break;
        }
      }
      // An x that no segment covers stays NaN and is skipped, not failed.
      if (std::isnan(y)) continue;
      // The 0.01 leaves room for rounding and for flattening the curve into straight segments.
      EXPECT_GE(y, low - 0.01) << x;
      EXPECT_LE(y, high + 0.01) << x;
    }
  }
  EXPECT_EQ(curve.pointAtPercent(0), points.front());
  EXPECT_EQ(curve.currentPosition(), points.back());
}

TEST(WebsiteViews, TheEditorShowsARefusalAndStaysOpen) {
  Views v;
  ASSERT_FALSE(v.monitor.sites().size());
  std::optional<SiteInputError> added;
  v.monitor.add("Shop", "shop.example", "", [](std::optional<SiteInputError>) {});
  v.monitor.add("Blog", "blog.example", "", [](std::optional<SiteInputError>) {});
  const auto shop = v.monitor.sites()[0];
  SiteEditor editor(shop, v.monitor);
  EXPECT_EQ(editor.nameField()->text(), "Shop");
  EXPECT_EQ(editor.addressField()->text(), "https://shop.example");
  EXPECT_EQ(editor.formHeight(), SiteEditor::kFormHeight);
  editor.addressField()->setText("  ");
  EXPECT_FALSE(editor.saveButton()->isEnabled());
  // Typed without a scheme, this still collides with the second site.
  editor.addressField()->setText("blog.example");
  editor.save();
  EXPECT_EQ(editor.inputError(), "This address is already monitored.");
  EXPECT_EQ(editor.formHeight(), SiteEditor::kFormHeightWithError);
  // Rejected is also a QDialog's initial result, so this shows only that the editor was not
  // accepted.
  EXPECT_EQ(editor.result(), QDialog::Rejected);
  editor.addressField()->setText("shop.example/health");
  editor.save();
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  EXPECT_EQ(v.monitor.sites()[0].url.text(), "https://shop.example/health");
}

TEST(WebsiteViews, TheTabAddsSitesAndShowsThePlanLimitMessage) {
  Views v;
  v.cloud.account = WebsiteCloud::Plan{1, 5};
  WebsitesSettings tab(v.monitor, [] { return std::string("en"); });
  ASSERT_TRUE(tab.addButton());
  EXPECT_FALSE(tab.addButton()->isEnabled());
  tab.addressField()->setText(" shop.example ");
  tab.nameField()->setText("Shop");
  EXPECT_TRUE(tab.addButton()->isEnabled());
  tab.addSite();
  ASSERT_EQ(v.monitor.sites().size(), 1u);
  EXPECT_EQ(tab.addressField()->text(), "");
  EXPECT_EQ(tab.nameField()->text(), "");
  EXPECT_FALSE(tab.inputError());

  // The label is looked up on each poll and tested for null first, since it may not exist yet.
  ASSERT_TRUE(test::waitUntil([&] { return tab.findChild<QLabel*>("count") &&
                                           tab.findChild<QLabel*>("count")->text() == "1 of 1"; }));
  tab.addressField()->setText("blog.example");
  tab.addSite();
  EXPECT_EQ(tab.inputError(), "Your plan allows 1 websites.");
  // A refused address stays in the field, whereas a successful add empties both fields.
  EXPECT_EQ(tab.addressField()->text(), "blog.example");

  v.cloud.signedIn = false;
  // Setting the fake's flag notifies nobody, so the signal is emitted by hand.
  emit v.cloud.accountChanged();
  // Waiting for the signed-out view first keeps the absence checks below from running against the
  // old content.
  ASSERT_TRUE(test::waitUntil([&] { return tab.findChild<QWidget*>("signedOut") != nullptr; }));
  EXPECT_FALSE(tab.findChild<QWidget*>("addForm"));
  EXPECT_FALSE(tab.findChild<QPushButton*>("refresh"));
}

