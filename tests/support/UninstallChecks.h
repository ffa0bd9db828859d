#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "Platform/Uninstall/UninstallFailure.h"

namespace vesk::test {

// The uninstaller's failure that `work` ends with; a test failure when it ends without one.
inline UninstallFailure failureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const UninstallError& error) {
    return error.failure();
  }
  ADD_FAILURE() << "ended without an uninstall failure";
  return UninstallFailure::unavailable;
}

}  // namespace vesk::test
