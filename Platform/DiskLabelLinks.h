#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/VolumeLabels.h"

namespace vesk {

// udev's folder of links named after file-system labels (/dev/disk/by-label), each pointing
// at the block device that carries the label.
class DiskLabelLinks final : public VolumeLabels {
 public:
  explicit DiskLabelLinks(std::filesystem::path folder);
  // /dev/disk/by-label
  static std::shared_ptr<DiskLabelLinks> forThisMachine();

  // A link name with udev's escapes ("My\x20Disk") reversed; an escape that is not two hex
  // digits stays as it is.
  static std::string unescape(std::string_view linkName);

  bool isAvailable() const override;
  std::optional<std::string> labelOf(const std::filesystem::path& path) const override;

 private:
  std::filesystem::path folder_;
};

}  // namespace vesk
