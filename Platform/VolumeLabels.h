#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace vesk {

// The labels the machine's file systems carry.
class VolumeLabels {
 public:
  virtual ~VolumeLabels() = default;
  // Whether the machine lists labelled file systems; otherwise every label is none.
  virtual bool isAvailable() const = 0;
  // The label of the file system that holds `path`; none when it has none or it cannot be
  // found. Blocks while it walks the device list: call it off the main thread.
  virtual std::optional<std::string> labelOf(const std::filesystem::path& path) const = 0;
};

}  // namespace vesk
