/*
 * Checks the path from raw machine readings to the decision whether a measurement may run.
 * Readings become levels and a load per core, the levels yield reasons to hold or to slow down,
 * and the hold reasons can go into a pause whose label is shown. A reading that cannot be
 * interpreted becomes unknown, and an unknown memory, thermal or load value holds the measurement
 * instead of letting it run.
 */
#include "Core/Storage/StorageMeasurementConditions.h"
#include "Core/Storage/StorageMeasurementPause.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace vesk {
namespace {

using R = StorageMeasurementReason;
using Memory = StorageMeasurementConditions::Memory;
using Thermal = StorageMeasurementConditions::Thermal;

// Builds a reading whose defaults give a usable load: four processors and one load value
// delivered. A test can then spoil a single field and know that this field alone caused the
// result.
MachineConditions raw(int memory, int thermal, double load, long processors = 4, int values = 1, bool lowPower = false) {
  MachineConditions conditions;
  conditions.memoryLevel = memory;
  conditions.thermalState = thermal;
  conditions.oneMinuteLoad = load;
  conditions.activeProcessors = processors;
  conditions.loadValues = values;
  conditions.lowPower = lowPower;
  return conditions;
}

TEST(StorageMeasurementConditions, RawReadingsMapToLevelsAndUnknownIsNeverGoodNews) {
  struct Case {
    int memoryLevel;
    // 3 lies between two known levels and must still come out as unknown, so comparing by range
    // (above 2 means critical) would be wrong here.
    Memory memory;
  } memoryCases[] = {{1, Memory::normal}, {2, Memory::warning}, {3, Memory::unknown}, {4, Memory::critical},
                     {0, Memory::unknown}, {-1, Memory::unknown}, {5, Memory::unknown}};
  for (const auto& c : memoryCases)
    EXPECT_EQ(StorageMeasurementConditions::from(raw(c.memoryLevel, 0, 1)).memory, c.memory) << c.memoryLevel;

  struct ThermalCase {
    int state;
    Thermal thermal;
  } thermalCases[] = {{0, Thermal::nominal}, {1, Thermal::fair}, {2, Thermal::serious}, {3, Thermal::critical},
                      {-1, Thermal::unknown}, {4, Thermal::unknown}};
  for (const auto& c : thermalCases)
    EXPECT_EQ(StorageMeasurementConditions::from(raw(1, c.state, 1)).thermal, c.thermal) << c.state;

  // 3.0 over 4 processors is 0.75, which a double holds exactly, so plain equality works.
  EXPECT_EQ(StorageMeasurementConditions::from(raw(1, 0, 3.0, 4)).loadPerCore, 0.75);
  // The load number is usable only if one value was delivered, the processor count can divide it,
  // and it is finite and not negative. NaN matters most: it compares false with any threshold, so
  // if let through it would look like a calm machine.
  struct LoadCase {
    const char* name;
    MachineConditions reading;
  } unknownLoads[] = {
      {"no processors", raw(1, 0, 1, 0)},
      {"no value", raw(1, 0, 1, 4, 0)},
      {"failed call", raw(1, 0, 1, 4, -1)},
      {"negative", raw(1, 0, -0.5)},
      {"not a number", raw(1, 0, std::nan(""))},
      {"infinite", raw(1, 0, std::numeric_limits<double>::infinity())},
  };
  for (const auto& c : unknownLoads)
    EXPECT_EQ(StorageMeasurementConditions::from(c.reading).loadPerCore, std::nullopt) << c.name;
}

// A resource gives either a hold or a slow reason, not both: load 0.75 slows, while 1.5 only
// holds. Both lines are inclusive, as 0.7499 gives no reason. Reasons come out in the order
// memory, thermal, load, low power, and the comparison depends on that order.
TEST(StorageMeasurementConditions, HoldAndSlowReasonsFollowTheirOrderAndThresholds) {
  struct Case {
    const char* name;
    StorageMeasurementConditions conditions;
    StorageMeasurementReasons hold, slow;
  } cases[] = {
      {"calm", {Memory::normal, Thermal::nominal, 0.5, false}, {}, {}},
      {"memory warning", {Memory::warning, Thermal::nominal, 0.5, false}, {}, {R::memoryWarning}},
      {"memory unknown", {Memory::unknown, Thermal::nominal, 0.5, false}, {R::memoryUnknown}, {}},
      {"load at the elevated line", {Memory::normal, Thermal::nominal, 0.75, false}, {}, {R::loadElevated}},
      {"just below it", {Memory::normal, Thermal::nominal, 0.7499, false}, {}, {}},
      {"load at the high line", {Memory::normal, Thermal::nominal, 1.5, false}, {R::loadHigh}, {}},
      {"load unknown", {Memory::normal, Thermal::nominal, std::nullopt, false}, {R::loadUnknown}, {}},
      {"fair slows", {Memory::normal, Thermal::fair, 0.1, false}, {}, {R::thermalFair}},
      {"serious holds", {Memory::normal, Thermal::serious, 0.1, false}, {R::thermalHigh}, {}},
      {"critical holds the same way", {Memory::normal, Thermal::critical, 0.1, false}, {R::thermalHigh}, {}},
      {"low power only slows", {Memory::normal, Thermal::nominal, 0.1, true}, {}, {R::lowPower}},
      {"three holds in order", {Memory::critical, Thermal::unknown, 2.0, false},
       {R::memoryCritical, R::thermalUnknown, R::loadHigh}, {}},
      {"four slows in order", {Memory::warning, Thermal::fair, 1.0, true}, {},
       {R::memoryWarning, R::thermalFair, R::loadElevated, R::lowPower}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.conditions.holdReasons(), c.hold) << c.name;
    EXPECT_EQ(c.conditions.slowReasons(), c.slow) << c.name;
  }
}

// Each pause has its own line; only the resources line ends in a colon, as the window writes
// the reasons' labels after it.
TEST(StorageMeasurementPause, EachPauseHasItsOwnLineAndOnlyResourcesListReasons) {
  using P = StorageMeasurementPause;
  const std::string resources = label(P::resources({R::loadHigh})), asleep = label(P::asleep()),
                    hidden = label(P::hidden());
  EXPECT_EQ(resources, "Measurement is waiting for system resources:");
  EXPECT_EQ(label(P::resources({})), resources);
  // A set drops duplicates, so three members left means no two pauses share a line.
  EXPECT_EQ((std::set<std::string>{resources, asleep, hidden}).size(), 3u);
  for (const auto& line : {asleep, hidden}) {
    EXPECT_FALSE(line.empty());
    EXPECT_TRUE(line.ends_with('.')) << line;
  }
}

}  // namespace
}  // namespace vesk
