/*
 * Stands in for the system's login item with one optional path: enabled means a path is present,
 * registering again replaces it, and available changes none of this.
 */
#pragma once
#include <filesystem>
#include <optional>

#include "Platform/LoginItem.h"

namespace vesk::test {

// Keeps the registered executable in memory.
struct FakeLoginItem final : LoginItem {
  bool available = true;
  std::optional<std::filesystem::path> registered;

  bool isAvailable() const override { return available; }
  bool isEnabled() const override { return registered.has_value(); }
  void registerExecutable(const std::filesystem::path& executable) override { registered = executable; }
  void unregister() override { registered.reset(); }
};

}  // namespace vesk::test
