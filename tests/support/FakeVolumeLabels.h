/*
 * Looks up volume labels in a map; available does not affect the lookup.
 */
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Platform/VolumeLabels.h"

namespace vesk::test {

// Labels by path, as the test sets them.
struct FakeVolumeLabels final : VolumeLabels {
  bool available = true;
  std::map<std::filesystem::path, std::string> labels;

  bool isAvailable() const override { return available; }
  std::optional<std::string> labelOf(const std::filesystem::path& path) const override {
    // Only the path itself matches: a label set for a mount point is not found for a folder below
    // it.
    const auto found = labels.find(path);
    if (found == labels.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace vesk::test
