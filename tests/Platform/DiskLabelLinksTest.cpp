/*
 * Checks that a volume's label is found through the udev link that points to its block device. The
 * unescaping of link names is tested by itself; then a temporary links folder is filled step by
 * step and asked for the label of the test folder's own volume. The last part is skipped where no
 * matching device node is found.
 */
#include "Platform/DiskLabelLinks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// An escape needs exactly two hex digits after \x, in either case; anything else stays as it is.
TEST(DiskLabelLinks, ReversesUdevsEscapes) {
  struct Case {
    const char* link;
    const char* label;
  } cases[] = {
      {"Data", "Data"},
      {"My\\x20Disk", "My Disk"},
      {"a\\x2fb\\x5C", "a/b\\"},
      {"\\x41", "A"},
      {"short\\x2", "short\\x2"},
      {"bad\\x2Zc", "bad\\x2Zc"},
      {"sign\\x-1", "sign\\x-1"},
      {"\\y20", "\\y20"},
  };
  for (const auto& c : cases) EXPECT_EQ(DiskLabelLinks::unescape(c.link), c.label) << c.link;
}

// A block device under /dev whose number is `device`; empty when the machine shows none.
fs::path blockDeviceNumbered(dev_t device) {
  // With an error code, a /dev that cannot be opened gives an empty result instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/dev", error)) {
    struct stat status {};
    // st_rdev is the number of the device the node stands for; st_dev would name the filesystem
    // holding the node.
    if (::stat(entry.path().c_str(), &status) == 0 && S_ISBLK(status.st_mode) && status.st_rdev == device)
      return entry.path();
  }
  return {};
}

TEST(DiskLabelLinks, NamesTheVolumeByTheLinkToItsDevice) {
  test::TempHome home;
  const auto links = home.root() / "by-label";
  DiskLabelLinks labels(links);
  EXPECT_FALSE(labels.isAvailable());
  EXPECT_FALSE(labels.labelOf(home.root()));

  fs::create_directories(links);
  EXPECT_TRUE(labels.isAvailable());
  // Neither a file nor a link to one counts, even when named like a label.
  test::writeText(links / "Plain", "");
  fs::create_symlink(links / "Plain", links / "Linked");
  EXPECT_FALSE(labels.labelOf(home.root()));

  struct stat volume {};
  ASSERT_EQ(::stat(home.root().c_str(), &volume), 0);
  const auto device = blockDeviceNumbered(volume.st_dev);
  if (device.empty()) GTEST_SKIP() << "no block device node for the test folder's volume";
  fs::create_symlink(device, links / "Home\\x20Volume");
  EXPECT_EQ(labels.labelOf(home.root()), "Home Volume");
  EXPECT_FALSE(labels.labelOf(home.root() / "missing"));
}

}  // namespace
}  // namespace vesk
