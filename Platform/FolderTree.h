#pragma once
#include <filesystem>
#include <functional>
#include <vector>

// Walks of folders other programs keep (an agent's transcripts, a desktop app's session
// files), listed as std::filesystem lists them: a link at the start is followed, links to
// folders below it are never entered, folders this user may not read are passed over, and a
// listing that fails ends the walk.
namespace vesk::FolderTree {

struct Entry {
  std::filesystem::path path;
  int depth = 0;                // 0 for the entries of the start folder itself
  bool isDirectory = false;     // a folder or a link to one; false when it cannot be examined
  bool isSymbolicLink = false;  // the entry itself is a link
};

// What the walk does after an entry: goes on (into it, when it is a folder), goes on without
// entering it, or ends.
enum class Visit { next, passOver, stop };

// Calls `visit` for every entry below `start`, a folder's entries right after it.
void walk(const std::filesystem::path& start, const std::function<Visit(const Entry&)>& visit);
// The entries of `folder` itself, in listing order.
std::vector<Entry> entries(const std::filesystem::path& folder);

}  // namespace vesk::FolderTree
