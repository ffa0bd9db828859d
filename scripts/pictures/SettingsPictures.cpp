// Pictures of every settings tab, signed out and signed in, for a person to look at.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <chrono>

#include "scripts/pictures/Pictures.h"
#include "tests/App/Settings/AccountTabFixture.h"

namespace vesk {
namespace {

using SettingsPictures = test::AccountTabFixture;
using test::CloudTestService;

// One window serves both passes, so the signed-out pass has to come first: the second pass signs
// in on the same account, and nothing inside the loop signs out again.
TEST_F(SettingsPictures, EveryTabSignedOutAndSignedIn) {
  service.on("POST /api/v1/auth/email/verify", CloudTestService::json(200, kLogin));
  const auto save = [&](const QString& name) {
    pictures::settle(std::chrono::milliseconds(200));
    pictures::save(window->window->window()->grab().toImage(), name);
  };
  for (const bool signedIn : {false, true}) {
    if (signedIn) {
      account->requestEmailCode("ann@example.com");
      // The code can be verified only once an address is pending, so the request has to finish
      // first.
      ASSERT_TRUE(test::waitUntil([&] { return account->pendingEmail().has_value(); }));
      account->verifyEmailCode("123456", [this] { window->session->didSignIn(); });
      ASSERT_TRUE(test::waitUntil([&] { return account->isSignedIn(); }));
      sites.signedIn = true;
      monitor->add("Shop", "shop.example", "", [](std::optional<SiteInputError>) {});
      monitor->add("Blog", "blog.example", "Welcome", [](std::optional<SiteInputError>) {});
      monitor->adoptAccount();
      // Both sites must be in the list before the first signed-in picture, or the tabs would be
      // caught half filled.
      ASSERT_TRUE(test::waitUntil([&] { return monitor->sites().size() == 2; }));
    }
    const QString state = signedIn ? QStringLiteral("signed-in") : QStringLiteral("signed-out");
    for (int tab = 0; tab < window->tabs()->count(); ++tab) {
      window->tabs()->setCurrentIndex(tab);
      // Tab numbers in the names start at 1, so index 0 gives "1-signed-out" and later
      // "1-signed-in".
      save(QStringLiteral("%1-%2").arg(tab + 1).arg(state));
      // The lower part of a tab taller than the window.
      auto* scrollArea = qobject_cast<QScrollArea*>(window->tabs()->currentWidget());
      // Stays null for a tab that is not itself a scroll area, which then gets one picture.
      QScrollBar* bar = scrollArea ? scrollArea->verticalScrollBar() : nullptr;
      if (bar && bar->maximum() > 0) {
        bar->setValue(bar->maximum());
        save(QStringLiteral("%1-%2-lower").arg(tab + 1).arg(state));
        // Back to the top, because the signed-in pass shows the same tab again and its first
        // picture is of the upper part.
        bar->setValue(0);
      }
    }
  }
  // The wait for the browser during Sign in with Apple.
  window->session->signOut();
  ASSERT_TRUE(test::waitUntil([&] { return !account->isSignedIn(); }));
  window->tabs()->setCurrentIndex(kAccountTab);
  window->named<QPushButton>(QStringLiteral("signInWithApple"))->click();
  // The picture is of the waiting state, so the click must have reached the browser step; cancel()
  // then ends that wait.
  ASSERT_TRUE(test::waitUntil([&] { return browser.isWaiting(); }));
  save(QStringLiteral("3-waiting-for-browser"));
  browser.cancel();
}

}  // namespace
}  // namespace vesk
