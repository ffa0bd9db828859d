/*
 * Checks how ThermalSensors and CpuTopologyReader interpret Linux /sys and /proc, using directory
 * trees passed in by root instead of the machine's own. A tree is either written file by file into
 * a FakeTree or taken from a stored fixture. Discovery returns sensor records that are read later,
 * so the thermal test alters the tree between the two steps.
 */
#include <gtest/gtest.h>

#include "Platform/System/CpuTopologyReader.h"
#include "Platform/System/ThermalSensors.h"
#include "tests/support/FakeTree.h"

using namespace vesk;
using test::FakeTree;
using test::fixture;
using Kind = ThermalSensor::Kind;

namespace {
// The acpitz zone and the mains supply are decoys that discovery must leave out. Values come with
// and without a final newline, and amdgpu has no label file.
void addLaptopSensors(FakeTree& sys) {
  sys.write("class/hwmon/hwmon0/name", "acpitz\n").write("class/hwmon/hwmon0/temp1_input", "40000\n")
      .write("class/hwmon/hwmon1/name", "k10temp\n")
      .write("class/hwmon/hwmon1/temp1_input", "61250\n")
      .write("class/hwmon/hwmon1/temp1_label", "Tctl\n")
      .write("class/hwmon/hwmon1/temp3_input", "58000")
      .write("class/hwmon/hwmon1/temp3_label", "Tccd1")
      .write("class/hwmon/hwmon2/name", "amdgpu\n").write("class/hwmon/hwmon2/temp1_input", "45000\n")
      .write("class/hwmon/hwmon3/name", "nvme\n")
      .write("class/hwmon/hwmon3/temp1_input", "38850\n")
      .write("class/hwmon/hwmon3/temp1_label", "Composite\n")
      .write("class/power_supply/BAT0/type", "Battery\n").write("class/power_supply/BAT0/temp", "301\n")
      .write("class/power_supply/AC/type", "Mains\n");
}
}  // namespace

TEST(ThermalSensorsTest, DiscoversAndNamesSensorsByKind) {
  FakeTree sys;
  addLaptopSensors(sys);
  auto sensors = ThermalSensors::discover(sys.root());
  std::vector<std::pair<std::string, Kind>> found;
  for (const auto& sensor : sensors) found.emplace_back(sensor.name, sensor.kind);
  // Order counts here: the indexes used below rely on it. Without a label file the name falls back
  // to the input's own, as in "Tg amdgpu temp1".
  EXPECT_EQ(found, (std::vector<std::pair<std::string, Kind>>{
                       {"Tp k10temp Tctl", Kind::processor},
                       {"Tp k10temp Tccd1", Kind::processor},
                       {"Tg amdgpu temp1", Kind::graphics},
                       {"NAND nvme Composite", Kind::storage},
                       {"BAT0 battery", Kind::battery},
                   }));
  // hwmon inputs are in thousandths of a degree (61250 is 61.25), but the battery's temp is in
  // tenths (301 is 30.1).
  EXPECT_EQ(ThermalSensors::readCelsius(sensors[0]), 61.25);
  EXPECT_EQ(ThermalSensors::readCelsius(sensors[4]), 30.1);

  sys.remove("class/hwmon/hwmon2");  // the graphics card went away
  EXPECT_FALSE(ThermalSensors::readCelsius(sensors[2]));
  sys.write("class/hwmon/hwmon1/temp1_input", "garbage\n");
  EXPECT_FALSE(ThermalSensors::readCelsius(sensors[0]));
  EXPECT_TRUE(ThermalSensors::discover(fixture("sys-vm")).empty());
}

TEST(CpuTopologyReaderTest, ThisMachineIsOneLevelOfEightCores) {
  auto topology = CpuTopologyReader::read(fixture("proc-vm"), fixture("sys-vm"));
  EXPECT_EQ(topology.brand, "AMD EPYC");
  EXPECT_EQ(topology.levels, (std::vector<CpuLevel>{{"", 8}}));
  // One empty table for the one level, which is not the same as no tables.
  EXPECT_EQ(topology.frequencyTables, (std::vector<std::vector<uint32_t>>{{}}));  // no cpufreq
}

TEST(CpuTopologyReaderTest, HybridProcessorWithFrequencies) {
  FakeTree proc, sys;
  proc.write("cpuinfo", "processor\t: 0\nmodel name\t: 13th Gen Intel(R) Core(TM) i7-1360P\n");
  sys.write("devices/system/cpu/online", "0-5\n")
      .write("devices/cpu_core/cpus", "0-3\n")
      .write("devices/cpu_atom/cpus", "4-5\n")
      .write("class/drm/card0/gt_max_freq_mhz", "1500\n")
      .write("class/drm/card0-eDP-1/status", "connected\n");
  for (int cpu = 0; cpu < 6; ++cpu) {
    std::string dir = "devices/system/cpu/cpu" + std::to_string(cpu) + "/";
    // CPUs 0 to 3 get core ids 0, 0, 1, 1, so they are two cores with two threads each; CPUs 4 and
    // 5 are cores of their own.
    sys.write(dir + "topology/core_id", std::to_string(cpu < 4 ? cpu / 2 : cpu) + "\n")
        .write(dir + "topology/physical_package_id", "0\n")
        .write(dir + "cpufreq/cpuinfo_max_freq", cpu < 4 ? "5000000\n" : "3700000\n");
  }
  auto topology = CpuTopologyReader::read(proc.root(), sys.root());
  EXPECT_EQ(topology.brand, "13th Gen Intel(R) Core(TM) i7-1360P");
  EXPECT_EQ(topology.levels, (std::vector<CpuLevel>{{"Performance", 2}, {"Efficiency", 2}}));
  // Levels count cores, but a CPU table has one entry per logical CPU, in kHz as the file gives
  // it. The graphics table comes last and is in Hz: 1500 MHz becomes 1'500'000'000.
  EXPECT_EQ(topology.frequencyTables,
            (std::vector<std::vector<uint32_t>>{{5000000, 5000000, 5000000, 5000000},
                                                {3700000, 3700000},
                                                {1'500'000'000}}));
}

TEST(CpuTopologyReaderTest, MissingFilesLeaveFactsAbsent) {
  FakeTree proc, sys;
  auto topology = CpuTopologyReader::read(proc.root(), sys.root());
  EXPECT_FALSE(topology.brand);
  EXPECT_TRUE(topology.levels.empty());
  EXPECT_EQ(CpuTopologyReader::parseCpuList("0-3,8,10-11\n"), (std::vector<int>{0, 1, 2, 3, 8, 10, 11}));
  // A reversed range or a non-number gives an empty list, not an exception.
  EXPECT_TRUE(CpuTopologyReader::parseCpuList("3-1").empty());
  EXPECT_TRUE(CpuTopologyReader::parseCpuList("a").empty());
}
