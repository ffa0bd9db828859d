/*
 * Checks when two records of a folder tree count as the same, and what the failure messages say.
 * Each test builds a baseline, copies it, changes one value in the copy and compares the two.
 * Change times get special treatment: the second argument of matches forgives a difference there,
 * but just for the entry under the empty key. The last test pins the exact English texts.
 */
#include "Platform/Uninstall/UninstallSnapshot.h"

#include <gtest/gtest.h>

#include "Platform/Uninstall/UninstallFailure.h"

using namespace vesk;

namespace {

// Two stamps made with the same inode are equal, because all other values are fixed. The octal
// mode 040755 is a folder with rights 0755.
FileStamp stamp(std::uint64_t inode) {
  FileStamp result;
  result.identity = {7, inode};
  result.mode = 040755;
  result.links = 2;
  result.size = 4096;
  result.modified.seconds = 100;
  result.changed.seconds = 200;
  return result;
}

// The empty key is the item itself, and "file" is an entry below it. The byte total matches the
// two stamps: 2 × 4096 = 8192.
UninstallSnapshot snapshot() {
  UninstallSnapshot result;
  result.entries = {{"", stamp(1)}, {"file", stamp(2)}};
  result.bytes = 8192;
  return result;
}

}  // namespace

TEST(UninstallSnapshot, ARenameExcusesOnlyTheItemsOwnChangeTime) {
  const UninstallSnapshot before = snapshot();
  for (const bool nanosecondsOnly : {false, true}) {
    UninstallSnapshot renamed = before;
    CleanupTime& renamedChanged = renamed.entries[""].changed;
    // Seconds and nanoseconds are bumped in separate rounds, so a comparison that ignored either
    // half would fail one of them.
    nanosecondsOnly ? ++renamedChanged.nanoseconds : ++renamedChanged.seconds;
    EXPECT_TRUE(renamed.matches(before, true));
    EXPECT_FALSE(renamed.matches(before, false));

    UninstallSnapshot inner = before;
    CleanupTime& innerChanged = inner.entries["file"].changed;
    nanosecondsOnly ? ++innerChanged.nanoseconds : ++innerChanged.seconds;
    EXPECT_FALSE(inner.matches(before, true));
    EXPECT_FALSE(inner.matches(before, false));
  }
  // The item's identity still counts after a rename.
  UninstallSnapshot replaced = before;
  replaced.entries[""].identity.inode = 99;
  EXPECT_FALSE(replaced.matches(before, true));
}

TEST(UninstallSnapshot, EntriesCountButBytesDoNot) {
  const UninstallSnapshot before = snapshot();
  UninstallSnapshot extra = before;
  extra.entries["another"] = stamp(3);
  EXPECT_FALSE(extra.matches(before, false));
  EXPECT_FALSE(before.matches(extra, false));
  UninstallSnapshot renamedKey = before;
  renamedKey.entries.erase("file");
  // The stamp is the same as the erased entry's, so the key alone makes the difference.
  renamedKey.entries["other"] = stamp(2);
  EXPECT_FALSE(renamedKey.matches(before, false));
  UninstallSnapshot bigger = before;
  bigger.bytes *= 2;
  EXPECT_TRUE(bigger.matches(before, false));
}

TEST(FileStamp, EveryValueCounts) {
  const FileStamp base = stamp(1);
  FileStamp linked = base;
  linked.links += 1;
  FileStamp placeholder = base;
  placeholder.flags = FileStamp::kDataless;
  FileStamp touched = base;
  touched.modified.nanoseconds = 1;
  // The change time is untouched in these three, so sameExceptChange must reject them just as
  // equality does.
  for (const auto& other : {linked, placeholder, touched}) {
    EXPECT_FALSE(other == base);
    EXPECT_FALSE(other.sameExceptChange(base));
  }
  FileStamp renamed = base;
  renamed.changed.seconds += 5;
  EXPECT_FALSE(renamed == base);
  EXPECT_TRUE(renamed.sameExceptChange(base));
  EXPECT_TRUE(placeholder.isDataless());
}

TEST(UninstallFailure, MessagesInEnglish) {
  EXPECT_EQ(message(UninstallFailure::unsafe), "This location cannot be safely removed by Vesk.");
  EXPECT_EQ(message(UninstallFailure::busy), "Close the application and its helpers before uninstalling.");
  EXPECT_EQ(message(UninstallFailure::vendor),
            "Use the manufacturer's uninstaller for this application's system components.");
  EXPECT_STREQ(UninstallError(UninstallFailure::expired).what(),
               "This uninstall preview expired. Analyze the application again.");
}
