#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::CleanupRingFiles {

// The files an io_uring instance holds registered, as the fdinfo of its descriptor lists them:
// each one's path (unescaped; a removed file's ends in " (deleted)"), leaving out empty slots
// and objects that are no file in a folder (sockets, pipes, anonymous inodes). Nothing when the
// listing cannot be trusted to be whole: the kernel shows it only while the ring is not busy,
// and older kernels show a name without its folder, or only the count when busy.
std::optional<std::vector<std::string>> registeredPaths(std::string_view fdinfo);

}  // namespace vesk::CleanupRingFiles
