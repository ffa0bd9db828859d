/*
 * Swaps two names within one folder by a single rename call.
 */
#include "Platform/Updates/FolderSwap.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

#include "Platform/Folder.h"

namespace vesk::FolderSwap {

void exchange(const std::filesystem::path& parent, const std::string& first, const std::string& second) {
  auto folder = Folder::open(parent);
  // Every reason for failing to open the folder, other than its being missing, is reported as
  // ENOTDIR.
  if (!folder)
    throw std::system_error(folder.failure().isMissing() ? ENOENT : ENOTDIR, std::generic_category(), parent.string());
  // Names only: a path could lead the rename out of `parent`.
  if (first.find('/') != std::string::npos || second.find('/') != std::string::npos)
    throw std::system_error(EINVAL, std::generic_category(), "exchange");
  // Both names are resolved in the same open folder, so moving `parent` meanwhile does not
  // redirect the swap. Both must exist, or the call fails with ENOENT.
  if (::renameat2(folder->fd(), first.c_str(), folder->fd(), second.c_str(), RENAME_EXCHANGE) != 0)
    throw std::system_error(errno, std::generic_category(), "exchange " + first + " and " + second);
}

}  // namespace vesk::FolderSwap
