#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

#include "Platform/Updates/InstallTree.h"

namespace vesk {

// How an unpacked update takes the install folder's place: a copy beside it, the checks of a
// tree, and the exchange of the two. The update installer decides what happens when; this does
// it. InstallFolderPlacement is this machine's.
class UpdatePlacement {
 public:
  virtual ~UpdatePlacement() = default;

  // Whether `tree` holds the three programs as executable regular files; runs nothing.
  virtual std::optional<InstallTree::Problem> checkFiles(const std::filesystem::path& tree) const = 0;
  // checkFiles(), and each program of `tree` answers "--version" with `version` within `timeLimit`.
  virtual std::optional<InstallTree::Problem> check(const std::filesystem::path& tree, std::string_view version,
                                                    std::chrono::milliseconds timeLimit,
                                                    std::stop_token stop) const = 0;
  // Replaces whatever is at `staged` with a copy of `unpacked` that has the permission bits of
  // `installFolder`. Throws std::system_error; a partial copy may be left.
  virtual void stage(const std::filesystem::path& unpacked, const std::filesystem::path& staged,
                     const std::filesystem::path& installFolder) const = 0;
  // Exchanges the install folder and the staged copy beside it in one step; doing it again
  // undoes it. Throws std::system_error, and nothing changed then.
  virtual void exchange(const std::filesystem::path& installFolder, const std::filesystem::path& staged) const = 0;
};

}  // namespace vesk
