/*
 * Follows hardware details from the system's files to the text shown for them: reading proc and
 * sys trees, mapping processors to clusters, sorting frequency tables into processor and graphics
 * maxima, and formatting names and frequencies. The reader takes its root folders as arguments, so
 * fixtures and fake trees replace the live system.
 */
#include "Core/System/FrequencyTables.h"
#include "Core/System/HardwareFormat.h"
#include "Core/System/HardwareInfo.h"
#include "Core/System/HardwareInfoReader.h"

#include <filesystem>

#include <gtest/gtest.h>
#include "tests/support/FakeTree.h"

using namespace vesk;

namespace {
HardwareInfo twoClusters() {
  return HardwareInfo{"chip", {{"Performance", 4, {}}, {"Efficiency", 4, {}}}, {}, {}};
}
}  // namespace

// Processor numbers run through the clusters from the last listed to the first: 0 to 3 belong to
// Efficiency, index 1, and 4 to 7 to Performance, index 0.
TEST(HardwareInfoTest, ClusterIndexPutsTheLastClusterFirst) {
  EXPECT_EQ(twoClusters().clusterIndexByCPU(), (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_TRUE(HardwareInfo::unknown().clusterIndexByCPU().empty());
  EXPECT_EQ(HardwareInfo::unknown().chip, "Apple Silicon");
}

TEST(HardwareInfoTest, ClusterLoads) {
  // Each load is the mean over the cluster's processors, returned in cluster order: processors 4
  // to 7 give (0.5 + 0.7 + 0.5 + 0.7) / 4 = 0.6 for index 0.
  auto loads = twoClusters().clusterLoads({0.1, 0.1, 0.1, 0.1, 0.5, 0.7, 0.5, 0.7});
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_DOUBLE_EQ(*loads[0], 0.6);
  EXPECT_DOUBLE_EQ(*loads[1], 0.1);
  // Seven loads cannot be assigned to eight processors, so each cluster keeps its place but has no
  // value.
  auto mismatched = twoClusters().clusterLoads(std::vector<double>(7, 0.5));
  EXPECT_EQ(mismatched, (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
  EXPECT_TRUE(HardwareInfo::unknown().clusterLoads({}).empty());
}

TEST(FrequencyTablesTest, ClassifiesTablesByTheirLargestValue) {
  auto maxima = FrequencyTables::maxima({
      {600'000, 3'504'000},     // processor, kHz
      {3'504'400},              // same maximum after rounding
      {2'424'000, 1'000},       // efficiency
      {},                       // ignored
      {0},                      // ignored
      {50'000'000},             // neither range
      {389'000'000, 1'398'000'000},  // graphics, Hz
  });
  // 3,504,400 kHz rounds to 3504 MHz, which the first table already gave, so it is listed once.
  EXPECT_EQ(maxima.cpuMHz, (std::vector<double>{3504, 2424}));
  EXPECT_EQ(maxima.gpuMHz, 1398.0);
  EXPECT_FALSE(FrequencyTables::maxima({{99'999}}).gpuMHz);
}

// Known cluster names match in any letter case and get "cores" added; an unknown name passes
// through as it is.
TEST(HardwareFormatTest, FrequencyAndClusterNames) {
  EXPECT_EQ(HardwareFormat::frequency(3504, "en"), "3.50 GHz");
  EXPECT_EQ(HardwareFormat::frequency(600, "en"), "0.60 GHz");
  EXPECT_EQ(HardwareFormat::frequency(3504, "de_DE"), "3,50 GHz");
  EXPECT_EQ(HardwareFormat::clusterName("PERFORMANCE"), "Performance cores");
  EXPECT_EQ(HardwareFormat::clusterName("efficiency"), "Efficiency cores");
  EXPECT_EQ(HardwareFormat::clusterName("Super"), "Super cores");
  EXPECT_EQ(HardwareFormat::clusterName("Other"), "Other");
  EXPECT_EQ(HardwareFormat::clusterName(""), "All cores");  // not a second "Cores" row
}

TEST(HardwareInfoReaderTest, ThisMachineAndMissingFiles) {
  auto fixtures = std::filesystem::path(VESK_FIXTURES_DIR);
  auto info = HardwareInfoReader::read(fixtures / "proc-vm", fixtures / "sys-vm");
  EXPECT_EQ(info, (HardwareInfo{"AMD EPYC", {{"", 8, std::nullopt}}, std::nullopt, std::nullopt, std::nullopt}));
  // Missing folders are no error: the reader falls back to the unknown value as a whole.
  auto nothing = HardwareInfoReader::read("/no/such/proc", "/no/such/sys");
  EXPECT_EQ(nothing, HardwareInfo::unknown());
}

// The ids in sys carry a "0x" prefix and a newline that the database lacks, so both must go before
// the lookup. The database paths are tried in order: the first does not exist and the second
// answers. With no readable database the name is absent.
TEST(HardwareInfoReaderTest, TheGraphicsNameComesFromTheCardsIdsInTheDatabase) {
  test::FakeTree sys;
  sys.write("class/drm/card0/device/vendor", "0x10de\n").write("class/drm/card0/device/device", "0x2206\n");
  test::FakeTree data;
  data.write("pci.ids", "10de  NVIDIA Corporation\n\t2206  GA102 [GeForce RTX 3080]\n");
  const auto named = HardwareInfoReader::read("/no/such/proc", sys.root(), {"/no/such/pci.ids", data.root() / "pci.ids"});
  EXPECT_EQ(named.gpuName, "NVIDIA Corporation GA102 [GeForce RTX 3080]");
  EXPECT_EQ(HardwareInfoReader::read("/no/such/proc", sys.root(), {"/no/such/pci.ids"}).gpuName, std::nullopt);
}
