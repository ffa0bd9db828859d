/*
 * Offers checking, staging and swapping of an install folder through the UpdatePlacement
 * interface, adding no fields of its own.
 */
#pragma once
#include <memory>

#include "Platform/Updates/UpdatePlacement.h"

namespace vesk {

// This machine's placement: InstallTree's checks and copy, and renameat2's exchange.
class InstallFolderPlacement : public UpdatePlacement {
 public:
  static std::shared_ptr<InstallFolderPlacement> forThisMachine();

  // Starts no program; check makes these same tests first.
  std::optional<InstallTree::Problem> checkFiles(const std::filesystem::path& tree) const override;
  std::optional<InstallTree::Problem> check(const std::filesystem::path& tree, std::string_view version,
                                            std::chrono::milliseconds timeLimit, std::stop_token stop) const override;
  // Replaces whatever is at `staged`; `unpacked` is only read.
  void stage(const std::filesystem::path& unpacked, const std::filesystem::path& staged,
             const std::filesystem::path& installFolder) const override;
  // Both paths need the same parent, otherwise it throws EXDEV before anything is changed.
  void exchange(const std::filesystem::path& installFolder, const std::filesystem::path& staged) const override;
};

}  // namespace vesk
