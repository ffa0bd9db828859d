/*
 * Gathers the machine's facts into one HardwareInfo: the topology, read first, supplies the brand,
 * the levels and the frequency tables, and the primary graphics card's ids are then looked up for
 * its name.
 */
#include "Core/System/HardwareInfoReader.h"

#include "Core/System/FrequencyTables.h"
#include "Platform/System/CpuTopologyReader.h"
#include "Platform/System/GpuReader.h"

namespace vesk {

HardwareInfo HardwareInfoReader::read(const std::filesystem::path& procRoot, const std::filesystem::path& sysRoot,
                                      const std::vector<std::filesystem::path>& pciIds) {
  CpuTopology topology = CpuTopologyReader::read(procRoot, sysRoot);
  // Without a brand, the placeholder chip name stays.
  HardwareInfo info = HardwareInfo::unknown();
  if (topology.brand) info.chip = *topology.brand;
  // Levels without physical cores are dropped before the maxima are matched, so they don't count
  // in the size comparison.
  for (const CpuLevel& level : topology.levels)
    if (level.physicalCores >= 1) info.clusters.push_back({level.name, level.physicalCores, std::nullopt});
  FrequencyTables::Maxima maxima = FrequencyTables::maxima(topology.frequencyTables);
  // Maxima are matched to levels by position only when the counts agree; never guessed.
  if (maxima.cpuMHz.size() == info.clusters.size())
    for (size_t i = 0; i < info.clusters.size(); ++i) info.clusters[i].maxMHz = maxima.cpuMHz[i];
  info.gpuMaxMHz = maxima.gpuMHz;
  if (auto card = GpuReader::primaryCard(sysRoot)) info.gpuName = PciIds::deviceName(pciIds, card->vendor, card->device);
  return info;
}

}  // namespace vesk
