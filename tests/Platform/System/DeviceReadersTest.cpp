/*
 * Checks the readers for disks, network interfaces, graphics cards, volume capacity and PCI names.
 * Most tests pair a recorded machine, or a plain good case, with a fake tree whose entries each
 * break one condition, so that a single missing or extra entry in the result points to the rule
 * that changed. Volume capacity is read from the running system, and PCI names come from a small
 * database held in a string.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Platform/System/DiskStatsReader.h"
#include "Platform/System/GpuReader.h"
#include "Platform/System/NetworkCountersReader.h"
#include "Platform/System/PciIds.h"
#include "Platform/System/VolumeReader.h"
#include "tests/support/FakeTree.h"

using namespace vesk;
using test::FakeTree;
using test::fixture;

TEST(DiskStatsReaderTest, CountsOnlyWholePhysicalDisks) {
  auto disks = DiskStatsReader::read(fixture("proc-vm"), fixture("sys-vm"));
  ASSERT_EQ(disks.size(), 1u);  // vda; loop and zram are virtual
  // The kernel counts sectors of 512 bytes here, so both counters are multiplied by 512.
  EXPECT_EQ(disks[0], (DiskCounters{"vda", 5346170ull * 512, 39711816ull * 512}));

  FakeTree proc, sys;
  // Only nvme0n1 passes: 100 and 200 sectors become 51200 and 102400 bytes. The partition has no
  // block entry of its own, dm-0 has no device entry, sda has a letter in its read count and sdb
  // is cut short.
  proc.write("diskstats",
             " 259 0 nvme0n1 10 0 100 0 20 0 200 0 0 0 0\n"
             " 259 1 nvme0n1p1 10 0 100 0 20 0 200 0 0 0 0\n"
             " 253 0 dm-0 1 0 1 0 1 0 1 0 0 0 0\n"
             " 8 0 sda 1 0 x 0 1 0 1 0 0 0 0\n"
             " 8 16 sdb 1 0 7");
  // sda and sdb get a device entry on purpose, so that nothing but their broken lines can exclude
  // them.
  sys.write("block/nvme0n1/device", "").write("block/dm-0/dm/name", "root")
      .write("block/sda/device", "").write("block/sdb/device", "");
  EXPECT_EQ(DiskStatsReader::read(proc.root(), sys.root()),
            (std::vector<DiskCounters>{{"nvme0n1", 100 * 512, 200 * 512}}));
  FakeTree empty;
  EXPECT_TRUE(DiskStatsReader::read(empty.root(), sys.root()).empty());
}

TEST(NetworkCountersReaderTest, CountsUpPhysicalEthernetInterfaces) {
  auto interfaces = NetworkCountersReader::read(fixture("sys-vm"));
  ASSERT_EQ(interfaces.size(), 1u);  // eth0; lo is loopback, ifb0 virtual and down
  EXPECT_EQ(interfaces[0].name, "eth0");
  EXPECT_EQ(interfaces[0].index, 4);

  FakeTree sys;
  // Writes a complete interface, so each call below can spoil one property. Counters are the same
  // throughout, which leaves name and index to tell the results apart.
  auto add = [&](const std::string& name, const char* type, const char* flags, bool device,
                 const char* index) {
    std::string dir = "class/net/" + name + "/";
    sys.write(dir + "type", type).write(dir + "flags", flags).write(dir + "ifindex", index)
        .write(dir + "statistics/rx_bytes", "100\n").write(dir + "statistics/tx_bytes", "200");
    if (device) sys.write(dir + "device/uevent", "");
  };
  // The lowest bit of the flags means up: 0x1003 has it, 0x1002 on the next line does not.
  add("wlp2s0", "1\n", "0x1003\n", true, "3\n");
  add("enp1s0", "1\n", "0x1002\n", true, "2\n");    // down
  add("docker0", "1\n", "0x1003\n", false, "4\n");  // bridge, no device
  add("wwan0", "519\n", "0x1003\n", true, "5\n");   // not Ethernet
  add("eth1", "1\n", "0x1003\n", true, "6\n");
  // One lost counter drops the whole interface; it is not reported with a zero, which would look
  // like a counter reset.
  sys.remove("class/net/eth1/statistics/rx_bytes");  // vanished mid-read
  EXPECT_EQ(NetworkCountersReader::read(sys.root()),
            (std::vector<InterfaceCounters>{{3, "wlp2s0", 100, 200}}));
}

TEST(GpuReaderTest, BusyPercentOfCardsThatReportIt) {
  FakeTree sys;
  sys.write("class/drm/card0/device/gpu_busy_percent", "37\n")
      .write("class/drm/card0-DP-1/device/gpu_busy_percent", "99\n")
      .write("class/drm/card1/device/vendor", "0x8086\n")
      .write("class/drm/renderD128/device/gpu_busy_percent", "99\n")
      .write("class/drm/card2/device/gpu_busy_percent", "5");
  // Only card0 and card2 count, in that order. The connector card0-DP-1 and the render node are no
  // cards despite their files, and card1 has no busy figure, so it adds no entry.
  EXPECT_EQ(GpuReader::busyPercents(sys.root()), (std::vector<double>{37, 5}));
  EXPECT_TRUE(GpuReader::busyPercents(fixture("sys-vm")).empty());
}

TEST(VolumeReaderTest, CapacityOfTheRootVolume) {
  auto capacity = VolumeReader::capacity("/");
  ASSERT_TRUE(capacity);
  EXPECT_GT(capacity->total, 0u);
  EXPECT_LE(capacity->available, capacity->total);
  EXPECT_FALSE(VolumeReader::capacity("/no/such/volume/here"));
}

TEST(GpuReaderTest, ThePrimaryCardIsTheBootDisplayElseTheFirstCardWithIds) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<GpuReader::PciId> expected;
  };
  // In the first case card1 wins through boot_vga although card0 comes first with valid ids. The
  // second shows that hex digits may be upper case, and the third that an id without its 0x prefix
  // is refused.
  const Case cases[] = {
      {"boot display wins", {{"class/drm/card0/device/vendor", "0x8086\n"}, {"class/drm/card0/device/device", "0x46a6\n"},
                             {"class/drm/card0/device/boot_vga", "0\n"}, {"class/drm/card1/device/vendor", "0x10de\n"},
                             {"class/drm/card1/device/device", "0x2206\n"}, {"class/drm/card1/device/boot_vga", "1\n"}},
       GpuReader::PciId{0x10de, 0x2206}},
      {"no boot flag: the first card", {{"class/drm/card0/device/vendor", "0x1002\n"}, {"class/drm/card0/device/device", "0x73BF\n"}},
       GpuReader::PciId{0x1002, 0x73bf}},
      {"connectors and broken ids are no cards", {{"class/drm/card0-DP-1/device/vendor", "0x1002\n"},
                                                  {"class/drm/card0-DP-1/device/device", "0x73bf\n"},
                                                  {"class/drm/card1/device/vendor", "1002\n"},
                                                  {"class/drm/card1/device/device", "0x73bf\n"}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    FakeTree sys;
    for (const auto& [path, text] : c.files) sys.write(path, text);
    EXPECT_EQ(GpuReader::primaryCard(sys.root()), c.expected) << c.what;
  }
  EXPECT_EQ(GpuReader::primaryCard(fixture("sys-vm")), std::nullopt);
}

TEST(PciIdsTest, NamesTheDeviceWithinItsVendorsBlockOnly) {
  // Indentation carries the structure: no tab starts a vendor, one tab is a device of that vendor,
  // and two tabs are a subsystem of that device. A comment line does not end the block, so 73df is
  // still found under 1002.
  const std::string database =
      "# comment\n"
      "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
      "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
      "\t\t1002 0e3a  Radeon RX 6900 XT\n"
      "# a comment inside the block\n"
      "\t73df  Navi 22 [Radeon RX 6700/6700 XT/6750 XT / 6800M/6850M XT]\n"
      "10de  NVIDIA Corporation\n"
      "\t2206  GA102 [GeForce RTX 3080]\n";
  struct Case {
    uint16_t vendor, device;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {0x1002, 0x73bf, "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]"},
      {0x1002, 0x73df, "Advanced Micro Devices, Inc. [AMD/ATI] Navi 22 [Radeon RX 6700/6700 XT/6750 XT / 6800M/6850M XT]"},
      {0x10de, 0x2206, "NVIDIA Corporation GA102 [GeForce RTX 3080]"},
      {0x10de, 0x73bf, std::nullopt},  // another vendor's device id
      {0x1002, 0x0e3a, std::nullopt},  // a subsystem id is no device
      {0x8086, 0x46a6, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh stream, because a lookup reads forward and leaves the position
    // somewhere inside the text.
    std::istringstream stream(database);
    EXPECT_EQ(PciIds::deviceName(stream, c.vendor, c.device), c.expected) << std::hex << c.vendor << ":" << c.device;
  }
  // This form takes a list of paths; when none of them can be opened the result is empty.
  EXPECT_EQ(PciIds::deviceName({"/no/such/pci.ids"}, 0x1002, 0x73bf), std::nullopt);
}
