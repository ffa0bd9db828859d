#include "Platform/System/CpuTicksReader.h"

#include "Platform/System/KernelFiles.h"

namespace vesk {

std::vector<KernelCpuTicks> CpuTicksReader::read(const std::filesystem::path& procRoot) {
  std::vector<KernelCpuTicks> result;
  auto text = KernelFiles::read(procRoot / "stat");
  if (!text) return result;
  bool malformed = false;
  KernelFiles::forEachLine(*text, [&](std::string_view line) {
    // Only "cpuN": the aggregate "cpu " line is skipped.
    if (malformed || line.size() < 4 || !line.starts_with("cpu") || line[3] < '0' || line[3] > '9')
      return;
    auto parts = KernelFiles::fields(line);
    // Old kernels lack steal (and later columns); four counters are the minimum.
    if (parts.size() < 5) {
      malformed = true;
      return;
    }
    uint64_t values[8] = {};
    for (size_t i = 1; i < parts.size() && i <= 8; ++i) {
      auto value = KernelFiles::parseUnsigned(parts[i]);
      if (!value) {
        malformed = true;
        return;
      }
      values[i - 1] = *value;
    }
    result.push_back({values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                      values[7]});
  });
  if (malformed) result.clear();
  return result;
}

}  // namespace vesk
