/*
 * Finds a volume's label by device number: the device that holds the path is compared with the
 * block device behind each link in the folder. The matching link's name, with its escapes
 * reversed, is the label. Nothing is cached, so each lookup lists the folder again.
 */
#include "Platform/DiskLabelLinks.h"

#include <sys/stat.h>

#include <system_error>

namespace vesk {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

DiskLabelLinks::DiskLabelLinks(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::shared_ptr<DiskLabelLinks> DiskLabelLinks::forThisMachine() {
  return std::make_shared<DiskLabelLinks>("/dev/disk/by-label");
}

std::string DiskLabelLinks::unescape(std::string_view linkName) {
  std::string out;
  for (size_t i = 0; i < linkName.size(); ++i) {
    // "\x20" becomes 2 * 16 + 0 = 32, a space. When the digits are bad or cut off, only the
    // backslash is copied and the scan goes on after it.
    if (linkName[i] == '\\' && i + 3 < linkName.size() && linkName[i + 1] == 'x') {
      const int high = hexDigit(linkName[i + 2]), low = hexDigit(linkName[i + 3]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 3;
        continue;
      }
    }
    out.push_back(linkName[i]);
  }
  return out;
}

bool DiskLabelLinks::isAvailable() const {
  std::error_code error;
  return std::filesystem::is_directory(folder_, error);
}

std::optional<std::string> DiskLabelLinks::labelOf(const std::filesystem::path& path) const {
  struct stat volume {};
  if (::stat(path.c_str(), &volume) != 0) return std::nullopt;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    struct stat device {};
    if (::stat(entry.path().c_str(), &device) != 0 || !S_ISBLK(device.st_mode)) continue;
    // st_dev is the device the path lives on, st_rdev the device that the node itself stands for.
    if (device.st_rdev == volume.st_dev) {
      std::string label = unescape(entry.path().filename().string());
      if (label.empty()) return std::nullopt;
      return label;
    }
  }
  return std::nullopt;
}

}  // namespace vesk
