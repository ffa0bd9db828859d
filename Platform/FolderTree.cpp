/*
 * Drives a recursive directory iterator and lets the callback steer it after each entry; entries()
 * is the same walk held to the top level by answering passOver.
 */
#include "Platform/FolderTree.h"

#include <system_error>

namespace vesk::FolderTree {
namespace fs = std::filesystem;

void walk(const fs::path& start, const std::function<Visit(const Entry&)>& visit) {
  std::error_code error;
  fs::recursive_directory_iterator it(start, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Kept apart from error, so an entry that cannot be examined does not end the walk.
    std::error_code unexamined;
    const Entry entry{it->path(), it.depth(), it->is_directory(unexamined), it->is_symlink(unexamined)};
    switch (visit(entry)) {
      case Visit::next: break;
      case Visit::passOver: it.disable_recursion_pending(); break;
      case Visit::stop: return;
    }
  }
}

std::vector<Entry> entries(const fs::path& folder) {
  std::vector<Entry> found;
  walk(folder, [&](const Entry& entry) {
    found.push_back(entry);
    return Visit::passOver;
  });
  return found;
}

}  // namespace vesk::FolderTree
