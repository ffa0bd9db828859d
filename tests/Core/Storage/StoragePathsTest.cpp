/*
 * Checks path arithmetic done on text: moving a known alias to its real location, testing how two
 * paths lie to each other, and normalising dots and slashes. The alias table is passed in, so a
 * system with linked folders can be tested on one without them.
 */
#include "Core/Storage/StoragePaths.h"

#include <gtest/gtest.h>

#include <array>

namespace vesk {
namespace {

// The table a system with /var and /tmp behind links would have.
constexpr std::array<KnownAlias, 2> kLinkedSystem{KnownAlias{"/var", "/private"}, KnownAlias{"/tmp", "/private"}};

// A rewrite applies only where the alias is the leading, whole component: "/tmpfoo" merely shares
// its letters and "/home/tmp" has it further down. A path already under "/private" stays put, so
// canonicalising twice does not add the prefix twice.
TEST(StoragePaths, KnownAliasesRewriteOnlyWholeComponents) {
  struct Case {
    const char* path;
    const char* canonical;
  } cases[] = {
      {"/tmp", "/private/tmp"},
      {"/tmp/x", "/private/tmp/x"},
      {"/var/folders/a", "/private/var/folders/a"},
      {"/tmpfoo", "/tmpfoo"},
      {"/variable/x", "/variable/x"},
      {"/private/tmp/x", "/private/tmp/x"},
      {"/home/tmp", "/home/tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(StoragePaths::canonical(c.path, kLinkedSystem), c.canonical) << c.path;
  // This system keeps every path as it is.
  EXPECT_EQ(StoragePaths::canonical("/tmp/x"), "/tmp/x");
  EXPECT_EQ(StoragePaths::canonical("/var"), "/var");
}

// Within includes equality and below does not; overlap holds when either path contains the other,
// so "/home" overlaps "/home/a" without being within it.
TEST(StoragePaths, WithinBelowAndOverlapCompareComponentsNotText) {
  struct Case {
    const char* path;
    const char* other;
    bool within, below, overlaps;
  } cases[] = {
      {"/home/a", "/home/a", true, false, true},
      {"/home/a/b", "/home/a", true, true, true},
      {"/home/ab", "/home/a", false, false, false},
      {"/home", "/home/a", false, false, true},
      {"/x", "/", true, true, true},
      {"/", "/", true, false, true},
      {"relative/a", "/", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StoragePaths::isWithin(c.path, c.other), c.within) << c.path << " in " << c.other;
    EXPECT_EQ(StoragePaths::isBelow(c.path, c.other), c.below) << c.path << " below " << c.other;
    EXPECT_EQ(StoragePaths::overlaps(c.path, c.other), c.overlaps) << c.path << " and " << c.other;
  }
}

// The root is the one path whose trailing slash must survive, or it would become empty.
TEST(StoragePaths, StandardizedDropsDotsAndTrailingSlashes) {
  EXPECT_EQ(StoragePaths::standardized("/home/a/"), "/home/a");
  EXPECT_EQ(StoragePaths::standardized("/home/./a/../b"), "/home/b");
  EXPECT_EQ(StoragePaths::standardized("/"), "/");
}

}  // namespace
}  // namespace vesk
