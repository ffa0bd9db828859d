/*
 * Checks the ways a volume gets a stable identity: from UUID bytes, from the two words of a
 * file-system id, and from the by-uuid link of the disk behind a mount. The pure conversions get
 * fixed input, the link search gets a fake mount table and link folder, and the last test runs the
 * whole choice on a real folder. The id text is compared with the output of the stat program.
 */
#include "Platform/Storage/VolumeIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "Platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeTree.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(VolumeIdentity, FileSystemUuidForms) {
  const std::array<std::uint8_t, 16> uuid{0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                                          0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
  EXPECT_EQ(VolumeIdentity::fromUuid(uuid), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  EXPECT_EQ(VolumeIdentity::fromUuid(std::array<std::uint8_t, 16>{}), std::nullopt) << "ext4 answers zeros";
  // Four bytes are no full UUID, so a shorter answer gives nothing instead of a padded one.
  EXPECT_EQ(VolumeIdentity::fromUuid(std::span(uuid).first(4)), std::nullopt);
}

TEST(VolumeIdentity, FileSystemIdIsWrittenAsStatPrintsIt) {
  EXPECT_EQ(VolumeIdentity::fromFileSystemId(0, 0), std::nullopt);
  EXPECT_EQ(VolumeIdentity::fromFileSystemId(0, 1), "1");
  EXPECT_EQ(VolumeIdentity::fromFileSystemId(-1, -1), "ffffffffffffffff");
  // The first word is the high half and the second is padded to eight digits: 0x02a496d0 keeps its
  // leading zero. With a zero high word, as in (0, 1) above, no padding remains.
  EXPECT_EQ(VolumeIdentity::fromFileSystemId(0x6920d050, 0x02a496d0), "6920d05002a496d0");

  test::FakeTree tree;
  struct statfs info {};
  ASSERT_EQ(::statfs(tree.root().c_str(), &info), 0);
  const auto printed = test::runProgram("stat", {"-f", "-c", "%i", tree.root().string()}, "");
  ASSERT_EQ(printed.status, 0) << printed.err;
  const auto id = VolumeIdentity::fromFileSystemId(info.f_fsid.__val[0], info.f_fsid.__val[1]);
  if (!id) GTEST_SKIP() << "this file system has no id";
  EXPECT_EQ(*id + "\n", printed.out);
}

TEST(VolumeIdentity, DiskLinkOfTheMountSource) {
  // Any block device of this machine stands in for the mounted disk.
  std::optional<fs::path> disk;
  for (const auto& entry : fs::directory_iterator("/dev")) {
    if (entry.is_block_file()) {
      disk = entry.path();
      break;
    }
  }
  if (!disk) GTEST_SKIP() << "no block device to point at";
  test::FakeTree tree;
  const std::uint64_t device = makedev(8, 3);
  // The third field is the device as major:minor. The optional fields shared:1 and master:2 vary
  // in number, so the mount source has to be found after the lone dash.
  tree.write("mountinfo", "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                          "29 1 8:3 / /home rw,relatime shared:1 master:2 - ext4 " + disk->string() + " rw\n");
  fs::create_directories(tree.root() / "by-uuid");
  // A link to a character device must not match; the answer is the name of the link whose target
  // is the mount source.
  fs::create_symlink("/dev/null", tree.root() / "by-uuid" / "0000-not-a-disk");
  fs::create_symlink(*disk, tree.root() / "by-uuid" / "b8d1c0de-0000-4000-8000-000000000001");
  EXPECT_EQ(VolumeIdentity::fromDiskLinks(device, tree.root() / "mountinfo", tree.root() / "by-uuid"),
            "b8d1c0de-0000-4000-8000-000000000001");
  EXPECT_EQ(VolumeIdentity::fromDiskLinks(makedev(8, 4), tree.root() / "mountinfo", tree.root() / "by-uuid"), std::nullopt);
  EXPECT_EQ(VolumeIdentity::fromDiskLinks(device, tree.root() / "mountinfo", tree.root() / "none"), std::nullopt);

  // Here the source is the word overlay instead of a disk, so no link can match although 8:3 is
  // found.
  tree.write("overlay", "29 1 8:3 / / rw - overlay overlay rw\n");
  EXPECT_EQ(VolumeIdentity::fromDiskLinks(device, tree.root() / "overlay", tree.root() / "by-uuid"), std::nullopt);
}

TEST(VolumeIdentity, TheVolumeOfAFolderHasOne) {
  test::FakeTree tree;
  const UniqueFd fd(::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  // Neither table exists, which rules out the disk links. What remains is a UUID of 36 characters
  // (32 digits and 4 hyphens) or the id that stat prints.
  const auto id = VolumeIdentity::of(fd.get(), {tree.root() / "no-mountinfo", tree.root() / "no-by-uuid"});
  ASSERT_TRUE(id) << "this machine's volumes have a UUID or a file-system id";
  const auto printed = test::runProgram("stat", {"-f", "-c", "%i", tree.root().string()}, "");
  // Either the file system's own UUID or the id stat prints.
  EXPECT_TRUE(id->size() == 36 || *id + "\n" == printed.out) << *id;
}

}  // namespace
}  // namespace vesk
