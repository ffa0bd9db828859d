/*
 * Exercises the registry that keeps cleanup work off paths already in use. Two tests reserve paths
 * for mutation, try overlapping or unrelated requests, and follow the reservation count through to
 * zero. The third lists an update folder and asks CleanupActivity whether it is protected before,
 * during and after the listing.
 */
#include <gtest/gtest.h>

#include "Core/Cleanup/CleanupActivity.h"
#include "Core/Cleanup/CleanupRegistry.h"

using namespace vesk;

// Each case holds one path, then asks for another while it is held.
TEST(CleanupPathLock, RefusesTheSameNestedOrFoldedPathButNotSiblings) {
  CleanupRegistry registry;
  // Paths are compared after normalising, and by whole components. "/home/u/x/../a" becomes
  // "/home/u/a" and so blocks "/home/u/a/f", while "/a/b" does not block "/a/bc", although it is a
  // prefix of the text. Letter case, accents and full-width forms make no difference either.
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
    const auto held = registry.reserveMutation({c.held});
    ASSERT_TRUE(held) << c.held;
    const std::size_t before = registry.mutationCount();
    // The unrelated path is free, so a refusal here shows that one conflicting path turns down the
    // whole request. The count is of reservations, not paths: this request adds one when granted
    // and nothing when refused.
    const auto second = registry.reserveMutation({"/elsewhere/unrelated", c.requested});
    EXPECT_EQ(second.has_value(), c.granted) << c.held << " then " << c.requested;
    EXPECT_EQ(registry.mutationCount(), before + (second ? 1 : 0));
    if (second) registry.releaseMutation(*second);
    registry.releaseMutation(*held);
  }
  EXPECT_EQ(registry.mutationCount(), 0u);
}

TEST(CleanupPathLock, ReleasingFreesThePathOnceAndEmptyRequestsCount) {
  CleanupRegistry registry;
  // Paths of the same request do not conflict with each other, even when one contains the other.
  const auto first = registry.reserveMutation({"/p/q", "/p/q/r"});  // nested within one request
  ASSERT_TRUE(first);
  EXPECT_FALSE(registry.reserveMutation({"/p/q"}));
  registry.releaseMutation(*first);
  // Releasing a token twice, or one never handed out, must do nothing; the count of 2 further down
  // would show a miscount.
  registry.releaseMutation(*first);
  registry.releaseMutation(Uuid::random());
  const auto again = registry.reserveMutation({"/p/q"});
  ASSERT_TRUE(again);
  // A request without paths still gets a token, which counts until it is released like any other.
  const auto empty = registry.reserveMutation({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(registry.mutationCount(), 2u);
  registry.releaseMutation(*again);
  registry.releaseMutation(*empty);
  EXPECT_EQ(registry.mutationCount(), 0u);
}

TEST(CleanupUpdateRegistry, ProtectsAListedFolderOnlyWhileListed) {
  CleanupRegistry registry;
  const std::filesystem::path folder = "/nonexistent-root/vesk-update-E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  EXPECT_FALSE(CleanupActivity::isProtected(registry, CleanupCategory::updates, folder));
  registry.registerUpdateFolder(folder);
  EXPECT_TRUE(CleanupActivity::isProtected(registry, CleanupCategory::updates, folder));
  // A trailing slash names the same folder, but the next line's extra "x" makes a different one,
  // so a bare prefix match would be wrong. Protection also depends on the category: the same path
  // asked about as temporary is not protected.
  EXPECT_TRUE(CleanupActivity::isProtected(registry, CleanupCategory::updates, folder.string() + "/"));
  EXPECT_FALSE(CleanupActivity::isProtected(registry, CleanupCategory::updates, folder.string() + "x"));
  EXPECT_FALSE(CleanupActivity::isProtected(registry, CleanupCategory::temporary, folder));
  registry.unregisterUpdateFolder(folder);
  EXPECT_FALSE(CleanupActivity::isProtected(registry, CleanupCategory::updates, folder));
}
