/*
 * Builds small imitations of /proc and /sys and checks how the readings turn into memory, thermal
 * and power states. The tests keep three situations apart: a file that is absent means nothing to
 * report, one that cannot be read or understood means unknown, and one with valid content gives a
 * level. Unknown is 0 for memory but -1 for heat, where 0 means no trip point reached.
 */
#include "Platform/Storage/MachineConditions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/FakeTree.h"

namespace vesk {
namespace {

TEST(MachineConditions, MemoryPressureAbsentReadsCalmUnreadableReadsUnknown) {
  test::FakeTree proc;
  EXPECT_EQ(MachineConditions::readMemoryLevel(proc.root()), 1);
  proc.write("pressure/memory",
             "some avg10=12.00 avg60=1.00 avg300=0.00 total=1\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
  // A "some" average of 12 over ten seconds gives level 2. Below, a "full" average of 11 gives 4
  // although "some" is only 1, so the full line outranks the other.
  EXPECT_EQ(MachineConditions::readMemoryLevel(proc.root()), 2);
  proc.write("pressure/memory", "some avg10=1.00 avg60=1.00 avg300=0.00 total=1\nfull avg10=11.00 avg60=0 avg300=0 total=0\n");
  EXPECT_EQ(MachineConditions::readMemoryLevel(proc.root()), 4);
  proc.write("pressure/memory", "garbage\n");
  EXPECT_EQ(MachineConditions::readMemoryLevel(proc.root()), 0);
  // A file that exists but cannot be read (here a folder) is no evidence of calm.
  proc.remove("pressure/memory");
  std::filesystem::create_directories(proc.root() / "pressure/memory");
  EXPECT_EQ(MachineConditions::readMemoryLevel(proc.root()), 0);
}

TEST(MachineConditions, ThermalStateIsTheHighestTripPointReachedOverAllZones) {
  // Temperatures are in thousandths of a degree Celsius, as Linux reports them: 55000 is 55
  // degrees.
  struct Zone {
    const char* temp;
    const char* trips;  // "type:temp,…"
  };
  // The state follows the most serious trip reached: 1 for active, 2 for passive or hot, 3 for
  // critical. At 85000 both active:50000 and passive:80000 are reached but critical:100000 is not,
  // which gives 2.
  struct Case {
    const char* name;
    std::vector<Zone> zones;
    int state;
  } cases[] = {
      {"no zones", {}, 0},
      {"below every trip", {{"40000", "active:50000,passive:80000,critical:100000"}}, 0},
      {"fan trip reached", {{"55000", "active:50000,passive:80000,critical:100000"}}, 1},
      {"passive trip reached", {{"85000", "active:50000,passive:80000,critical:100000"}}, 2},
      {"hot trip reached", {{"95000", "hot:90000"}}, 2},
      {"critical trip reached", {{"101000", "critical:100000"}}, 3},
      {"an unused trip at zero", {{"30000", "active:0"}}, 0},
      {"zone without trips", {{"70000", ""}}, 0},
      {"worst zone wins", {{"40000", "critical:100000"}, {"85000", "passive:80000"}}, 2},
      {"unreadable temperature", {{"", "critical:100000"}}, -1},
      {"malformed temperature", {{"hot", "critical:100000"}}, -1},
  };
  for (const auto& c : cases) {
    test::FakeTree sys;
    std::filesystem::create_directories(sys.root() / "class/thermal");
    int index = 0;
    for (const Zone& zone : c.zones) {
      const std::string dir = "class/thermal/thermal_zone" + std::to_string(index++) + "/";
      if (*zone.temp) sys.write(dir + "temp", std::string(zone.temp) + "\n");
      else std::filesystem::create_directories(sys.root() / (dir + "temp"));  // exists, read fails
      std::string trips = zone.trips;
      int trip = 0;
      // Takes one "type:temp" item per round. "active:50000,passive:80000" writes trip_point_0 as
      // active and trip_point_1 as passive; with no comma left, the rest is the last item and the
      // text becomes empty, which ends the loop.
      while (!trips.empty()) {
        const auto comma = trips.find(',');
        const std::string item = trips.substr(0, comma);
        trips = comma == std::string::npos ? "" : trips.substr(comma + 1);
        const auto colon = item.find(':');
        const std::string prefix = dir + "trip_point_" + std::to_string(trip++) + "_";
        sys.write(prefix + "type", item.substr(0, colon) + "\n");
        sys.write(prefix + "temp", item.substr(colon + 1) + "\n");
      }
    }
    EXPECT_EQ(MachineConditions::readThermalState(sys.root()), c.state) << c.name;
  }
}

TEST(MachineConditions, DisabledZonesAndMissingTemperaturesAreLeftOut) {
  test::FakeTree sys;
  sys.write("class/thermal/thermal_zone0/mode", "disabled\n");
  // The unreadable temperature would give -1 if this zone counted, so a result of 0 shows that the
  // disabled zone is skipped. The second zone has a critical trip but no temperature file to hold
  // against it.
  std::filesystem::create_directories(sys.root() / "class/thermal/thermal_zone0/temp");
  sys.write("class/thermal/thermal_zone1/trip_point_0_type", "critical\n");
  EXPECT_EQ(MachineConditions::readThermalState(sys.root()), 0);
}

TEST(MachineConditions, LowPowerComesFromThePlatformProfile) {
  test::FakeTree proc, sys;
  EXPECT_FALSE(MachineConditions::read(proc.root(), sys.root()).lowPower);
  sys.write("firmware/acpi/platform_profile", "low-power\n");
  const MachineConditions reading = MachineConditions::read(proc.root(), sys.root());
  EXPECT_TRUE(reading.lowPower);
  // The trees hold nothing about memory or heat, so both read as calm even with the power profile
  // set.
  EXPECT_EQ(reading.memoryLevel, 1);
  EXPECT_EQ(reading.thermalState, 0);
  // The count differs from machine to machine, so it is only required to be above zero.
  EXPECT_GT(reading.activeProcessors, 0);
  sys.write("firmware/acpi/platform_profile", "balanced\n");
  EXPECT_FALSE(MachineConditions::read(proc.root(), sys.root()).lowPower);
}

}  // namespace
}  // namespace vesk
