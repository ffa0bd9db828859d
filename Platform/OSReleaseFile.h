#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/OSRelease.h"

namespace vesk {

// The freedesktop os-release file: PRETTY_NAME, else NAME, else "Linux".
class OSReleaseFile final : public OSRelease {
 public:
  explicit OSReleaseFile(std::filesystem::path file);
  // /etc/os-release
  static std::shared_ptr<OSReleaseFile> forThisMachine();

  // The name stated by the text of an os-release file; "Linux" when it states none.
  static std::string nameIn(std::string_view text);

  bool isAvailable() const override;
  std::string name() const override;

 private:
  std::filesystem::path file_;
};

}  // namespace vesk
