/*
 * Derives memory totals, compression use and a pressure level from meminfo, the zram and zswap
 * files and the PSI text. read() parses meminfo into a map of byte values, adds the zram figures,
 * and takes the pressure level through psiLevel() and parsePressure(). Only MemTotal is required;
 * other missing sources leave a zero or an absent optional.
 */
#include "Platform/System/MemoryReader.h"

#include <string_view>
#include <unordered_map>

#include "Platform/System/KernelFiles.h"

namespace vesk {

namespace {

using Fields = std::unordered_map<std::string_view, uint64_t>;

// "Name:   1234 kB" lines; values in bytes (kB means KiB there).
Fields parseMeminfo(std::string_view text) {
  // The keys are views into `text`, so the caller must keep that string alive as long as the map;
  // read() does so with its local copy.
  Fields fields;
  KernelFiles::forEachLine(text, [&](std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto parts = KernelFiles::fields(line.substr(colon + 1));
    if (parts.empty()) return;
    auto value = KernelFiles::parseUnsigned(parts[0]);
    if (!value) return;
    // Lines without a unit stay plain counts: "1234 kB" is stored as 1263616, while a
    // HugePages_Total of 4 stays 4.
    uint64_t scale = parts.size() > 1 && parts[1] == "kB" ? 1024 : 1;
    fields[line.substr(0, colon)] = *value * scale;
  });
  return fields;
}

// The counters are unsigned, so a plain subtraction would wrap to a huge number when b exceeds a.
uint64_t saturatingSub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// Memory held by zram devices (third column of mm_stat, bytes), and whether one is set up: the
// module makes an unconfigured zram0 (disksize 0) on load, which compresses nothing.
struct Zram {
  uint64_t bytes = 0;
  bool configured = false;
};
Zram zram(const std::filesystem::path& sysRoot) {
  Zram found;
  for (const std::string& name : KernelFiles::list(sysRoot / "block")) {
    if (!name.starts_with("zram")) continue;
    const auto device = sysRoot / "block" / name;
    // Checked before mm_stat, so a device with a size counts as configured even when its
    // statistics can't be read.
    if (KernelFiles::readUnsigned(device / "disksize").value_or(0) > 0) found.configured = true;
    auto line = KernelFiles::readLine(device / "mm_stat");
    if (!line) continue;
    auto parts = KernelFiles::fields(*line);
    if (parts.size() < 3) continue;
    found.bytes += KernelFiles::parseUnsigned(parts[2]).value_or(0);
  }
  return found;
}

bool zswapEnabled(const std::filesystem::path& sysRoot) {
  auto line = KernelFiles::readLine(sysRoot / "module" / "zswap" / "parameters" / "enabled");
  return line && line->starts_with('Y');
}

// avg10 of the "some" and "full" lines of /proc/pressure/memory.
std::optional<int> psiLevel(const std::filesystem::path& procRoot) {
  auto text = KernelFiles::read(procRoot / "pressure" / "memory");
  if (!text) return std::nullopt;
  return MemoryReader::parsePressure(*text);
}

}  // namespace

std::optional<int> MemoryReader::parsePressure(std::string_view text) {
  std::optional<double> some, full;
  KernelFiles::forEachLine(text, [&](std::string_view line) {
    auto parts = KernelFiles::fields(line);
    if (parts.size() < 2 || !parts[1].starts_with("avg10=")) return;
    // "some avg10=12.50" leaves "12.50" after the six-character prefix, which pressureLevel() maps
    // to 2.
    auto value = KernelFiles::parseDouble(parts[1].substr(6));
    if (parts[0] == "some") some = value;
    else if (parts[0] == "full") full = value;
  });
  if (!some) return std::nullopt;
  // A text without a usable "full" line is rated on "some" alone.
  return MemoryReader::pressureLevel(*some, full.value_or(0));
}

int MemoryReader::pressureLevel(double someAvg10, double fullAvg10) {
  // The critical test must come first, because a "some" of 40 also meets the warning threshold.
  // With "some" at 12.5, a "full" of 10 gives 4 and a "full" of 0 gives 2.
  if (fullAvg10 >= 10 || someAvg10 >= 40) return 4;
  if (someAvg10 >= 10) return 2;
  return 1;
}

std::optional<KernelMemory> MemoryReader::read(const std::filesystem::path& procRoot,
                                               const std::filesystem::path& sysRoot) {
  auto text = KernelFiles::read(procRoot / "meminfo");
  if (!text) return std::nullopt;
  Fields fields = parseMeminfo(*text);
  auto total = fields.find("MemTotal");
  if (total == fields.end()) return std::nullopt;
  // Absent fields count as 0, so sums and differences work on kernels that don't report them.
  auto get = [&](std::string_view key) {
    auto found = fields.find(key);
    return found == fields.end() ? uint64_t{0} : found->second;
  };

  KernelMemory memory;
  memory.total = total->second;
  memory.app = get("AnonPages") + get("Shmem");
  // The huge page term multiplies a count by a size in bytes: 4 pages of 2048 kB add 8388608.
  memory.wired = get("SUnreclaim") + get("KernelStack") + get("PageTables") +
                 get("SecPageTables") + get("Percpu") +
                 get("HugePages_Total") * get("Hugepagesize");
  const Zram devices = zram(sysRoot);
  memory.compressed = get("Zswap") + devices.bytes;
  // zswap only holds pages on their way to swap: switched on without swap it compresses
  // nothing. Pages it stored before it was switched off still count.
  memory.compresses = devices.configured || (zswapEnabled(sysRoot) && get("SwapTotal") > 0) || memory.compressed > 0;
  // Cached includes Shmem, which is already part of `app`; subtracting it avoids counting those
  // pages twice.
  memory.cached = saturatingSub(get("Cached"), get("Shmem")) + get("Buffers") + get("SReclaimable");
  memory.swapUsed = saturatingSub(get("SwapTotal"), get("SwapFree"));
  // The total is checked to avoid dividing by zero; otherwise the percentage stays absent.
  if (auto available = fields.find("MemAvailable"); available != fields.end() && memory.total > 0)
    memory.availablePercent =
        static_cast<double>(available->second) * 100.0 / static_cast<double>(memory.total);
  memory.pressureLevel = psiLevel(procRoot);
  return memory;
}

}  // namespace vesk
