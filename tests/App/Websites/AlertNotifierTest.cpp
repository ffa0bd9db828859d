#include "App/Websites/AlertNotifier.h"

#include <gtest/gtest.h>

#include "tests/support/QtTestApp.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempHome.h"

using namespace vesk;

// Alerts reach the app's notifier under their own identifier while the switch is on; the
// switch is stored and read back by the next start.
TEST(AlertNotifier, ShowsAlertsThroughTheNotifierOnlyWhileSwitchedOn) {
  test::qtApp();
  test::TempHome home;
  Defaults defaults(home.root() / "defaults.json");
  test::RecordingNotifier notifier;
  const auto site = *WebAddress::parse("https://shop.example");
  const SiteAlert::Message down{"Shop is down", "HTTP 503", "🔴"};
  {
    AlertNotifier alerts(defaults, notifier);
    EXPECT_TRUE(alerts.desktopEnabled());
    alerts.deliver(down, site, "alert-1");
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0], (test::RecordingNotifier::Notification{"alert-1", "Shop is down", "HTTP 503"}));

    alerts.setDesktopEnabled(false);
    alerts.deliver(down, site, "alert-2");
    EXPECT_EQ(notifier.shown.size(), 1u);
  }
  AlertNotifier restarted(defaults, notifier);
  EXPECT_FALSE(restarted.desktopEnabled());
}
