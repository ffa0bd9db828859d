/*
 * Checks the figures, locality and name reported for a volume. The arithmetic and the type check
 * run on literal values, so overflow and odd answers can be tested without such a disk, while a
 * few calls on the real root folder check the system path. The name test builds its own mount
 * table around the device number of a temporary folder.
 */
#include "Platform/Storage/VolumeInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/FakeTree.h"

namespace vesk {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(VolumeInfo, TotalsUseTheFragmentSizeAndSaturate) {
  EXPECT_EQ(VolumeInfo::totalsFrom(4096, 100, 40, 30), (VolumeInfo::Totals{409600, 163840, 122880}));
  // 2^40 times 2^30 is 2^70, which does not fit in 64 bits, so the total stops at kMax. The free
  // figure, 2^40 times 1, still fits and stays exact.
  EXPECT_EQ(VolumeInfo::totalsFrom(1ULL << 40, 1ULL << 30, 1, 0), (VolumeInfo::Totals{kMax, 1ULL << 40, 0}));
  const auto missing = VolumeInfo::totals("/nonexistent/folder");
  EXPECT_FALSE(missing.totals);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_TRUE(VolumeInfo::totals("/").totals);
}

TEST(VolumeInfo, UseIsCountedAsDfCountsIt) {
  struct Case {
    VolumeInfo::Totals totals;
    uint64_t used, capacity;
  } cases[] = {
      // 100 blocks, 40 free of which 10 are root's reserve: 60 used of the user's 90.
      {{100, 40, 30}, 60, 90},
      {{100, 100, 95}, 0, 95},
      {{100, 0, 0}, 100, 100},
      // A file system answering more free than total (never seen, but not trusted).
      {{100, 120, 110}, 0, 110},
      {{kMax, 10, kMax - 5}, kMax - 10, kMax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.totals.used(), c.used) << c.totals.total << " " << c.totals.free;
    // Capacity is used plus available, not the total: 60 + 30 = 90 in the first case. With 120
    // free of 100, used stops at 0 and capacity is 110; in the last case the sum would overflow
    // and stops at kMax.
    EXPECT_EQ(c.totals.userCapacity(), c.capacity) << c.totals.total << " " << c.totals.free;
  }
}

TEST(VolumeInfo, NetworkAndFuseFileSystemsAreNotLocal) {
  struct Case {
    int64_t type;
    bool local;
  } cases[] = {{0xEF53, true},         {0x9123683E, true},   {0x01021994, true},  {0x6969, false},
               {0xFF534D42, false},    {0xFE534D42, false},  {0x517B, false},     {0x01021997, false},
               {0x65735546, false},    {0x00C36400, false},  {0x5346414F, false}, {0x6B414653, false}};
  for (const auto& c : cases) EXPECT_EQ(VolumeInfo::isLocalType(c.type), c.local) << std::hex << c.type;
  const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Only the presence of an answer is checked, because the root of the test machine may be on
  // either kind.
  EXPECT_TRUE(VolumeInfo::isLocal(root).has_value());
  ::close(root);
  EXPECT_FALSE(VolumeInfo::isLocal(-1).has_value());
}

TEST(VolumeInfo, NameFallsBackToTheMountPointOfTheFoldersDevice) {
  test::FakeTree tables;
  struct stat folder {};
  ASSERT_EQ(::stat(tables.root().c_str(), &folder), 0);
  const std::string device = std::to_string(major(folder.st_dev)) + ":" + std::to_string(minor(folder.st_dev));
  // Two lines carry the folder's device. The first mounts only its subfolder /sub, so the later
  // line, whose root field is /, supplies the name. The empty by-label folder forces this
  // fallback.
  tables.write("mountinfo", "22 1 0:999 / /elsewhere rw - ext4 /dev/x rw\n"
                            "23 1 " + device + " /sub /srv/bind\\040point rw - ext4 /dev/y rw\n"
                            "24 1 " + device + " / /srv rw - ext4 /dev/y rw\n");
  std::filesystem::create_directories(tables.root() / "by-label");
  EXPECT_EQ(VolumeInfo::name(tables.root(), tables.root() / "mountinfo", tables.root() / "by-label"), "/srv");
  EXPECT_EQ(VolumeInfo::name(tables.root(), tables.root() / "none", tables.root() / "by-label"), std::nullopt);
  EXPECT_EQ(VolumeInfo::name("/nonexistent", tables.root() / "mountinfo", tables.root() / "by-label"), std::nullopt);
}

}  // namespace
}  // namespace vesk
