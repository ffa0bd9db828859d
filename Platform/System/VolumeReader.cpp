#include "Platform/System/VolumeReader.h"

#include <sys/statvfs.h>

namespace vesk {

std::optional<VolumeCapacity> VolumeReader::capacity(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  return VolumeCapacity{static_cast<uint64_t>(info.f_blocks) * unit,
                        static_cast<uint64_t>(info.f_bavail) * unit};
}

}  // namespace vesk
