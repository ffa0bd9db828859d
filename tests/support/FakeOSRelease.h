#pragma once
#include <optional>
#include <string>

#include "Platform/OSRelease.h"

namespace vesk::test {

// States the name the test sets; none reads as an unnamed machine.
struct FakeOSRelease final : OSRelease {
  std::optional<std::string> stated;

  bool isAvailable() const override { return stated.has_value(); }
  std::string name() const override { return stated.value_or("Linux"); }
};

}  // namespace vesk::test
