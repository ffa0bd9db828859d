/*
 * Puts an unpacked tree in place of the install folder, leaving the work to InstallTree,
 * UpdateFiles and FolderSwap. stage builds a full copy beside the install folder, and exchange
 * then swaps the two, so stage must have finished first. Afterwards the staged path holds the
 * former install folder, until a later stage to the same path removes it.
 */
#include "Platform/Updates/InstallFolderPlacement.h"

#include <cerrno>
#include <system_error>

#include "Platform/Updates/FolderSwap.h"
#include "Platform/Updates/UpdateFiles.h"

namespace vesk {

std::shared_ptr<InstallFolderPlacement> InstallFolderPlacement::forThisMachine() {
  return std::make_shared<InstallFolderPlacement>();
}

std::optional<InstallTree::Problem> InstallFolderPlacement::checkFiles(const std::filesystem::path& tree) const {
  return InstallTree::checkFiles(tree);
}

std::optional<InstallTree::Problem> InstallFolderPlacement::check(const std::filesystem::path& tree,
                                                                  std::string_view version,
                                                                  std::chrono::milliseconds timeLimit,
                                                                  std::stop_token stop) const {
  return InstallTree::check(tree, version, timeLimit, stop);
}

void InstallFolderPlacement::stage(const std::filesystem::path& unpacked, const std::filesystem::path& staged,
                                   const std::filesystem::path& installFolder) const {
  // Has to come before the copy, which refuses an existing destination with EEXIST.
  UpdateFiles::removeTree(staged);  // left by an earlier attempt or update
  InstallTree::copy(unpacked, staged);
  // The unpacked root is the private working folder's; the install folder keeps its own mode.
  std::filesystem::permissions(staged, std::filesystem::status(installFolder).permissions());
}

void InstallFolderPlacement::exchange(const std::filesystem::path& installFolder,
                                      const std::filesystem::path& staged) const {
  // The swap takes two names in one parent folder. Parents are compared as written: "/opt/app" and
  // "/opt/./new" are refused because "/opt" differs from "/opt/.", and so is "/opt/app/", whose
  // parent is "/opt/app".
  if (installFolder.parent_path() != staged.parent_path())
    throw std::system_error(EXDEV, std::generic_category(), "exchange " + installFolder.string());
  FolderSwap::exchange(installFolder.parent_path(), installFolder.filename().string(), staged.filename().string());
}

}  // namespace vesk
