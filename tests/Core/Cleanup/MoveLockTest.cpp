/*
 * Checks when a MoveLock grants or refuses a hold on paths, and when an update folder counts as
 * protected. reserveMutation answers an id only if no requested path equals, contains or lies
 * inside a held one, with letter case, accents and character width folded away; releaseMutation
 * gives that id back, and mutationCount shows what is still open. CleanupActivity::isProtected
 * consults the list of update folders kept in the same MoveLock, so each test starts with an
 * object of its own.
 */
#include <gtest/gtest.h>

#include "Core/Cleanup/CleanupActivity.h"
#include "Core/Cleanup/MoveLock.h"

using namespace vesk;

// Each case holds one path, then asks for another while it is held.
TEST(CleanupPathLock, RefusesTheSameNestedOrFoldedPathButNotSiblings) {
  MoveLock moveLock;
  // Paths compare name by name and not as text: /a/b is a prefix of the string /a/bc, yet the two
  // are siblings and may be held together.
  struct Case {
    const char* held;
    const char* requested;
    bool granted;
  } const cases[] = {
      {"/home/u/a/b", "/home/u/a", false},
      {"/home/u/a", "/home/u/a/b/c", false},
      {"/home/u/a", "/home/u/a", false},
      {"/home/u/a/", "/home/u/./a", false},
      {"/home/u/x/../a", "/home/u/a/f", false},
      {"/Users/x/Foo", "/users/X/foo/bar", false},
      {"/home/u/Café", "/home/u/cafe", false},
      {"/home/u/\uFF21pp", "/home/u/app", false},
      {"/home/u/Cafe\u0301", "/home/u/caf\u00E9", false},
      {"/home/u/Stra\u00DFe", "/home/u/STRASSE", false},  // full case folding
      {"/HOME/U/\u00C5ngstr\u00F6m", "/home/u/angstrom/x", false},
      {"/a/b", "/a/bc", true},
      {"/a/bc", "/a/b", true},
      {"/tmp/a", "/private/tmp/a", true},  // no aliases on Linux
  };
  for (const auto& c : cases) {
    const auto held = moveLock.reserveMutation({c.held});
    ASSERT_TRUE(held) << c.held;
    const std::size_t before = moveLock.mutationCount();
    // The unrelated path alone would be free. A request is granted or refused as a whole, so one
    // conflicting path must leave the count where it was.
    const auto second = moveLock.reserveMutation({"/elsewhere/unrelated", c.requested});
    EXPECT_EQ(second.has_value(), c.granted) << c.held << " then " << c.requested;
    EXPECT_EQ(moveLock.mutationCount(), before + (second ? 1 : 0));
    if (second) moveLock.releaseMutation(*second);
    moveLock.releaseMutation(*held);
  }
  EXPECT_EQ(moveLock.mutationCount(), 0u);
}

TEST(CleanupPathLock, ReleasingFreesThePathOnceAndEmptyRequestsCount) {
  MoveLock moveLock;
  const auto first = moveLock.reserveMutation({"/p/q", "/p/q/r"});  // nested within one request
  ASSERT_TRUE(first);
  EXPECT_FALSE(moveLock.reserveMutation({"/p/q"}));
  moveLock.releaseMutation(*first);
  // Releasing an id twice, or one that was never handed out, must change nothing; the count of 2
  // further down would show it if either had been subtracted.
  moveLock.releaseMutation(*first);
  moveLock.releaseMutation(Uuid::random());
  const auto again = moveLock.reserveMutation({"/p/q"});
  ASSERT_TRUE(again);
  // A request without paths conflicts with nothing but is still a reservation, so it has an id to
  // release.
  const auto empty = moveLock.reserveMutation({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(moveLock.mutationCount(), 2u);
  moveLock.releaseMutation(*again);
  moveLock.releaseMutation(*empty);
  EXPECT_EQ(moveLock.mutationCount(), 0u);
}

TEST(CleanupUpdateRegistry, ProtectsAListedFolderOnlyWhileListed) {
  MoveLock moveLock;
  const std::filesystem::path folder = "/nonexistent-root/vesk-update-E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  EXPECT_FALSE(CleanupActivity::isProtected(moveLock, CleanupCategory::updates, folder));
  moveLock.registerUpdateFolder(folder);
  EXPECT_TRUE(CleanupActivity::isProtected(moveLock, CleanupCategory::updates, folder));
  EXPECT_TRUE(CleanupActivity::isProtected(moveLock, CleanupCategory::updates, folder.string() + "/"));
  EXPECT_FALSE(CleanupActivity::isProtected(moveLock, CleanupCategory::updates, folder.string() + "x"));
  EXPECT_FALSE(CleanupActivity::isProtected(moveLock, CleanupCategory::temporary, folder));
  moveLock.unregisterUpdateFolder(folder);
  EXPECT_FALSE(CleanupActivity::isProtected(moveLock, CleanupCategory::updates, folder));
}
