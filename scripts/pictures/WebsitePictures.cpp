// Pictures of the site editor (with a refusal) and the history sheet, for a person to look at.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <chrono>

#include "App/Websites/SiteEditor.h"
#include "App/Websites/SiteHistoryView.h"
#include "scripts/pictures/Pictures.h"
#include "tests/App/Websites/WebsiteViews.h"

namespace vesk {
namespace {

TEST(WebsitePictures, TheSiteEditorWithARefusalAndTheHistorySheet) {
  test::Views v;
  v.monitor.add("Shop", "shop.example", "Add to cart", [](std::optional<SiteInputError>) {});
  v.monitor.add("Blog", "blog.example", "", [](std::optional<SiteInputError>) {});
  // A copy of the first site added. The editor and the history sheet both work on this one.
  const auto shop = v.monitor.sites()[0];
  const auto now = std::chrono::system_clock::now();
  SiteHistorySummary history{0.9995, 0.998, 0.9871, {}, {}, {}};
  // 25 points from 24 hours ago up to now, oldest first. The latency jumps between 120 and 280
  // without being random: hour 24 gives 168 % 5 = 3, so 240, and hour 0 gives 120.
  for (int hour = 24; hour >= 0; --hour) {
    history.latencyDay.push_back({now - std::chrono::hours(hour), 120.0 + 40.0 * ((hour * 7) % 5)});
  }
  // One incident that ended after an hour, and one without an end, which is still going on.
  history.incidents.push_back({1, now - std::chrono::hours(30), now - std::chrono::hours(29), "HTTP 503"});
  history.incidents.push_back({2, now - std::chrono::minutes(20), std::nullopt, "Connection timed out"});
  v.cloud.histories[shop.id] = history;
  const auto save = [&](QWidget& widget, const char* name) {
    widget.show();
    pictures::settle(std::chrono::milliseconds(300));
    pictures::save(widget.grab().toImage(), QString::fromLatin1(name));
  };
  SiteEditor editor(shop, v.monitor);
  // This address already belongs to Blog, so saving Shop with it is refused and the editor stays
  // open with the reason.
  editor.addressField()->setText("blog.example");
  editor.save();
  save(editor, "site-editor-refusal");
  SiteHistoryView sheet(shop, v.monitor, "en");
  save(sheet, "site-history");
}

}  // namespace
}  // namespace vesk
