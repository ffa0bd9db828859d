/*
 * Finds the mount point that holds a directory by reading the mount table line by line and keeping
 * the longest match. The match is only a candidate: it becomes the volume's path once stat shows
 * the expected device there, and otherwise the directory itself stands in.
 */
#include "Platform/Cleanup/CleanupVolume.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace vesk {
namespace {

// Mount points in mountinfo escape space, tab, newline and backslash as \ooo.
std::string unescape(const std::string& field) {
  std::string result;
  for (std::size_t index = 0; index < field.size(); ++index) {
    // A backslash without three octal digits after it is copied as it stands. "\040" is octal 40,
    // which is 32, a space.
    if (field[index] == '\\' && index + 3 < field.size()) {
      const std::string digits = field.substr(index + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        result.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        index += 3;
        continue;
      }
    }
    result.push_back(field[index]);
  }
  return result;
}

bool isInside(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return !path.empty() && path.front() == '/';
  // The slash after the prefix matters: "/home" holds "/home/a" but not "/homework".
  return path == mountPoint || (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
                                path[mountPoint.size()] == '/');
}

// The longest mount point that holds `path`, as the mount table lists it.
std::optional<std::string> mountPointOf(const std::string& path, const std::filesystem::path& table) {
  std::ifstream input(table);
  std::optional<std::string> best;
  std::string line;
  while (std::getline(input, line)) {
    std::istringstream fields(line);
    std::string id, parent, devices, root, mountPoint;
    // Splitting at whitespace works only while the field is still escaped, so unescape() comes
    // after it.
    if (!(fields >> id >> parent >> devices >> root >> mountPoint)) continue;
    mountPoint = unescape(mountPoint);
    // With equal lengths the later line wins, so of several mounts on one point the last listed is
    // taken.
    if (isInside(path, mountPoint) && (!best || mountPoint.size() >= best->size())) best = mountPoint;
  }
  return best;
}

}  // namespace

CleanupVolume CleanupVolume::containing(const std::filesystem::path& directory, std::uint64_t device,
                                        const std::filesystem::path& mountTable) {
  CleanupVolume volume{device, directory, {}};
  if (const auto mountPoint = mountPointOf(directory.string(), mountTable)) {
    struct stat st {};
    if (!mountPoint->empty() && mountPoint->front() == '/' && ::stat(mountPoint->c_str(), &st) == 0 &&
        st.st_dev == device)
      volume.url = *mountPoint;
  }
  volume.name = volume.url.string();
  return volume;
}

}  // namespace vesk
