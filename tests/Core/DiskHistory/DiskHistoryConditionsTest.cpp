/*
 * Checks which readings of the machine hold folder measurement back. Each case takes a calm
 * machine, changes at most one reading, and passes it with the power-saver flag and the processor
 * use to DiskHistoryConditions::from. Readings that are unknown or failed count as busy, except a
 * processor use that has not been measured yet.
 */
#include "Core/DiskHistory/DiskHistoryConditions.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

// The baseline must raise no condition by itself, or a case would no longer show the effect of its
// own change. Its load is 0.5 / 4 = 0.125 per processor, far below the limit of 0.75.
MachineConditions calm() {
  MachineConditions raw;
  raw.memoryLevel = 1;
  raw.thermalState = 0;
  raw.loadValues = 1;
  raw.oneMinuteLoad = 0.5;
  raw.activeProcessors = 4;
  return raw;
}

TEST(DiskHistoryConditions, WhatHoldsFolderMeasurementBack) {
  // The four flags of the expected value stand for power saving, heat, memory pressure and
  // processor load, in that order. Load is divided by the processors, at least one: 3.0 / 4 is
  // exactly 0.75 and busy, 2.99 / 4 is 0.7475 and not. With no processor count, 0.7 is divided by
  // 1 and stays under the limit.
  struct Case {
    const char* name;
    std::function<void(MachineConditions&)> change;
    bool powerSaver;
    std::optional<double> processorUse;
    DiskHistoryConditions expected;
  } cases[] = {
      {"a calm machine", [](MachineConditions&) {}, false, 0.1, {}},
      {"no processor reading yet", [](MachineConditions&) {}, false, std::nullopt, {}},
      {"processor use of exactly 35 %", [](MachineConditions&) {}, false, 0.35, {false, false, false, true}},
      {"processor use just under", [](MachineConditions&) {}, false, 0.3499, {}},
      {"processor use above 1 is capped, still busy", [](MachineConditions&) {}, false, 1.7, {false, false, false, true}},
      {"load of exactly 0.75 per processor", [](MachineConditions& r) { r.oneMinuteLoad = 3.0; }, false, 0.1,
       {false, false, false, true}},
      {"load just under", [](MachineConditions& r) { r.oneMinuteLoad = 2.99; }, false, 0.1, {}},
      {"one processor counts as one", [](MachineConditions& r) { r.activeProcessors = 1; r.oneMinuteLoad = 0.75; }, false,
       std::nullopt, {false, false, false, true}},
      {"no processor count counts as one", [](MachineConditions& r) { r.activeProcessors = 0; r.oneMinuteLoad = 0.7; },
       false, std::nullopt, {}},
      {"the load could not be read", [](MachineConditions& r) { r.loadValues = 0; }, false, 0.1, {false, false, false, true}},
      {"the load is not a number", [](MachineConditions& r) { r.oneMinuteLoad = std::numeric_limits<double>::quiet_NaN(); },
       false, 0.1, {false, false, false, true}},
      {"memory pressure warning", [](MachineConditions& r) { r.memoryLevel = 2; }, false, 0.1, {false, false, true, false}},
      {"memory pressure unknown", [](MachineConditions& r) { r.memoryLevel = 0; }, false, 0.1, {false, false, true, false}},
      {"a warm machine", [](MachineConditions& r) { r.thermalState = 1; }, false, 0.1, {false, true, false, false}},
      {"heat unknown", [](MachineConditions& r) { r.thermalState = -1; }, false, 0.1, {false, true, false, false}},
      {"the power-saver profile", [](MachineConditions&) {}, true, 0.1, {true, false, false, false}},
      {"the low-power platform profile", [](MachineConditions& r) { r.lowPower = true; }, false, 0.1,
       {true, false, false, false}},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one change does not leak into the next.
    MachineConditions raw = calm();
    c.change(raw);
    const auto conditions = DiskHistoryConditions::from(raw, c.powerSaver, c.processorUse);
    EXPECT_EQ(conditions, c.expected) << c.name;
    // anyBusy must agree with the flags: false only when all four are clear.
    EXPECT_EQ(conditions.anyBusy(), !(c.expected == DiskHistoryConditions{})) << c.name;
  }
}

}  // namespace
}  // namespace vesk
