#pragma once
#include "PlatformUI/MotionPreference.h"

namespace vesk::test {

// Holds still when the test says so.
struct FakeMotionPreference final : MotionPreference {
  bool available = true;
  bool reduces = false;

  bool isAvailable() const override { return available; }
  bool reducesMotion() const override { return reduces; }
  void set(bool value) {
    if (reduces == value) return;
    reduces = value;
    emit changed();
  }
};

}  // namespace vesk::test
