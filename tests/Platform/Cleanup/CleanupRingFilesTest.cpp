/*
 * Feeds made-up io_uring fdinfo texts to the parser of registered files and compares the paths it
 * returns. A helper wraps each list in the surrounding fields, and a single table pairs each text
 * with its expected result; the busy-ring case skips the helper because its text stops early.
 */
#include "Platform/Cleanup/CleanupRingFiles.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// The fdinfo of an io_uring descriptor up to its registered files, as the kernel writes it.
std::string ring(const std::string& files) {
  // The list sits between other fields, so the parser also has to end it correctly at "UserBufs:".
  return "pos:\t0\nflags:\t02000002\nmnt_id:\t17\nino:\t59596\nSqMask:\t0x7\nSqHead:\t0\nSqThread:\t-1\n"
         "SqWorkTime:\t0\n" +
         files + "UserBufs:\t0\nPollList:\nCqOverflowList:\n";
}

using Paths = std::vector<std::string>;

TEST(CleanupRingFiles, ListsRegisteredPathsOnlyWhenTheListingIsWhole) {
  struct Case {
    const char* name;
    // The doubled backslashes leave the escape as text for the parser: \040 is octal for 32, a
    // space, while \777 would be 511, more than a byte holds.
    std::string fdinfo;
    // Empty means a whole listing without paths, nullopt one that cannot be relied on. Gaps are
    // accepted: a count of 3 with only slots 0 and 2 gives two paths, yet a count of 2 with no
    // slot lines gives nullopt.
    std::optional<Paths> paths;
  } const cases[] = {
      {"no registered files", ring("UserFiles:\t0\n"), Paths{}},
      {"paths", ring("UserFiles:\t3\n    0: /home/u/a\n    2: /home/u/b\n"), Paths{"/home/u/a", "/home/u/b"}},
      {"escaped space, tab, line feed and backslash", ring("UserFiles:\t1\n    0: /t/a\\040b\\011c\\012d\\134e\n"),
       Paths{"/t/a b\tc\nd\\e"}},
      {"a removed file", ring("UserFiles:\t1\n    0: /t/gone\\040(deleted)\n"), Paths{"/t/gone (deleted)"}},
      {"sockets, pipes and anonymous inodes", ring("UserFiles:\t3\n    0: socket:[4711]\n    1: pipe:[12]\n"
                                                   "    2: anon_inode:[eventfd]\n"),
       Paths{}},
      {"empty slots of an older kernel", ring("UserFiles:\t2\n    0: <none>\n    1: <none>\n"), Paths{}},
      {"more slots than a five-digit index", ring("UserFiles:\t100001\n100000: /t/last\n"), Paths{"/t/last"}},
      {"a busy ring: nothing after the queues", "pos:\t0\nflags:\t02000002\nmnt_id:\t17\nino:\t59596\n",
       std::nullopt},
      {"an older kernel's busy ring: the count alone", ring("UserFiles:\t2\n"), std::nullopt},
      {"an older kernel's name without its folder", ring("UserFiles:\t1\n    0: notes.txt\n"), std::nullopt},
      {"a name that only looks like a socket", ring("UserFiles:\t1\n    0: socket:[x]\n"), std::nullopt},
      {"a cut escape", ring("UserFiles:\t1\n    0: /t/a\\04\n"), std::nullopt},
      {"an escape beyond a byte", ring("UserFiles:\t1\n    0: /t/a\\777\n"), std::nullopt},
      {"more slots listed than counted", ring("UserFiles:\t1\n    0: /t/a\n    1: /t/b\n"), std::nullopt},
      {"a count that is no number", ring("UserFiles:\tmany\n"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanupRingFiles::registeredPaths(c.fdinfo), c.paths) << c.name;
}

}  // namespace
}  // namespace vesk
