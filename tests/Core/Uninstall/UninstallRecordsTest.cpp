/*
 * Pins the rules of the plain uninstall records: applications that differ in file identity or
 * identity source are unequal, each item kind has a fixed title, and a result derives what remains
 * from its plan and its outcomes.
 */
#include <gtest/gtest.h>

#include "Core/Uninstall/UninstallApplication.h"
#include "Core/Uninstall/UninstallItemKind.h"
#include "Core/Uninstall/UninstallResult.h"

using namespace vesk;

TEST(UninstallRecords, ApplicationsDifferByEveryFieldIdentitySourceIncluded) {
  UninstallApplication application{"/Applications/Foo.app", "/Applications", {1, 2}, "Foo", "com.example.foo", "1.0",
                                   false, false, UninstallIdentitySource::declared()};
  EXPECT_EQ(application.id(), "/Applications/Foo.app");
  UninstallApplication other = application;
  EXPECT_EQ(other, application);
  for (const auto& source : {UninstallIdentitySource::notSigned(), UninstallIdentitySource::unavailable(),
                             UninstallIdentitySource::signedBy("a")}) {
    // Nothing else is changed, so the inequality can come only from the identity source.
    other.identitySource = source;
    EXPECT_NE(other, application);
  }
  UninstallApplication signedA = application;
  signedA.identitySource = UninstallIdentitySource::signedBy("a");
  UninstallApplication signedB = application;
  signedB.identitySource = UninstallIdentitySource::signedBy("b");
  // Both sources are of the signed kind; the identifier they hold is compared as well.
  EXPECT_NE(signedA, signedB);
  other = application;
  // Another inode at the same path makes it a different application.
  other.identity.inode = 3;
  EXPECT_NE(other, application);
}

TEST(UninstallRecords, KindTitles) {
  EXPECT_EQ(title(UninstallItemKind::application), "Application");
  EXPECT_EQ(title(UninstallItemKind::cache), "Caches");
  EXPECT_EQ(title(UninstallItemKind::preferences), "Settings");
  EXPECT_EQ(title(UninstallItemKind::logs), "Logs");
  EXPECT_EQ(title(UninstallItemKind::savedState), "Saved window state");
  EXPECT_EQ(title(UninstallItemKind::data), "Local application data");
  EXPECT_EQ(title(UninstallItemKind::launchAgent), "User startup item");
}

TEST(UninstallRecords, RemainingItemsFollowTheFirstOutcomeOfEach) {
  UninstallResult result;
  for (int i = 0; i < 4; ++i) result.plan.items.push_back({Uuid::random(), "/Applications/" + std::to_string(i)});
  // Without any outcome, each planned item still counts as remaining.
  EXPECT_EQ(result.remainingItems().size(), 4u);
  const auto& items = result.plan.items;
  using Status = UninstallOutcome::Status;
  // The first outcome decides. Item 0 was skipped first and remains despite the later move; item 1
  // was moved first and is gone despite the later skip. Item 2 is unverified, which does not count
  // as remaining, and item 3 has no outcome and so remains.
  result.outcomes = {{items[0], Status::skipped, "", {}}, {items[0], Status::moved, "", {}},
                     {items[1], Status::moved, "", {}},   {items[1], Status::skipped, "", {}},
                     {items[2], Status::unverified, "", {}}};
  const auto remaining = result.remainingItems();
  ASSERT_EQ(remaining.size(), 2u);
  EXPECT_EQ(remaining[0].id, items[0].id);
  EXPECT_EQ(remaining[1].id, items[3].id);
}
