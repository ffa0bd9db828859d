/*
 * Checks how the per-process lists are built. Processor, memory and network rows are parsed from
 * the text output of tools, where a header must come before the rows; graphics and disk rows are
 * worked out from two samples of counters keyed by process id. All of them end in ProcessUsage
 * rows, largest first and cut to the limit in the last argument. The second value is filled only
 * where there are two directions, as for network and disk.
 */
#include "Core/System/TopProcessParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vesk {
namespace {

// A file that cannot be opened gives an empty string and no error, so a missing fixture shows up
// as a failed comparison of rows.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VESK_FIXTURES_DIR) + "/toolout/" + name);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(TopProcessParserCPU, ReadsPsRowsKeepingNamesWithSpacesAndSkippingBadRows) {
  const auto rows = TopProcessParser::cpu(fixture("ps.txt"), 8);
  const std::vector<ProcessUsage> expected = {
      {977, "kernel_task", 99.9, std::nullopt},
      {412, "WindowServer", 38.5, std::nullopt},
      {2301, "Google Chrome Helper (Renderer)", 12.1, std::nullopt},
      {1021, "launchd", 0.0, std::nullopt},
  };
  EXPECT_EQ(rows, expected);
}

TEST(TopProcessParserCPU, HeaderOnlyOrEmptyGivesNothing) {
  EXPECT_TRUE(TopProcessParser::cpu("  PID  %CPU COMM\n", 8).empty());
  EXPECT_TRUE(TopProcessParser::cpu("", 8).empty());
  // The first line is a header even when it looks like a row.
  EXPECT_TRUE(TopProcessParser::cpu("1 50.0 first\n", 8).empty());
}

TEST(TopProcessParserCPU, KeepsTheLargestRowsInStableOrder) {
  std::string text = "PID %CPU COMM\n";
  // The load is the last digit of the process id, so each value occurs twice. Of the pair 9 and
  // 19, the one that came first in the text must stay first.
  for (int pid = 1; pid <= 20; ++pid) text += std::to_string(pid) + " " + std::to_string(pid % 10) + ".0 p" + std::to_string(pid) + "\n";
  const auto rows = TopProcessParser::cpu(text, 8);
  ASSERT_EQ(rows.size(), 8u);
  const std::vector<int> pids = {9, 19, 8, 18, 7, 17, 6, 16};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].pid, pids[i]) << i;
  EXPECT_TRUE(TopProcessParser::cpu(text, 0).empty());
}

TEST(TopProcessParserMemory, ReadsRowsAfterTheHeaderOnly) {
  const auto rows = TopProcessParser::memory(fixture("top.txt"), 8);
  const std::vector<ProcessUsage> expected = {
      {88, "Xcode", 2147483648.0, std::nullopt},
      {412, "WindowServer", 1512.0 * 1048576, std::nullopt},
      {2301, "Google Chrome Helper (Renderer)", 812.0 * 1048576, std::nullopt},
      {977, "kernel_task", 12288, std::nullopt},
      {1021, "launchd", 512, std::nullopt},
  };
  EXPECT_EQ(rows, expected);
  // The second line would be a valid row, but without the column header before it nothing is read.
  EXPECT_TRUE(TopProcessParser::memory("Processes: 3 total\n412 12M WindowServer\n", 8).empty());
}

// Units are multiples of 1024, so 1.5M is 1.5 * 1048576 = 1572864. Plus and minus signs around the
// size are ignored: "-3K-" is 3072, and "+" alone leaves nothing to read.
TEST(TopProcessParserMemory, SizeTexts) {
  struct Case {
    const char* text;
    std::optional<double> bytes;
  };
  const Case cases[] = {{"512B", 512},         {"12K", 12288},   {"1.5M+", 1572864}, {"2G", 2147483648.0},
                        {"1T", 1099511627776.0}, {"7X", std::nullopt}, {"-3K-", 3072},  {"", std::nullopt},
                        {"5", 5},              {"512", std::nullopt}, {"+", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(TopProcessParser::parseSize(c.text), c.bytes) << c.text;
}

// The counts are divided by the interval of 2 seconds. The process id follows the last dot, so a
// name such as "Google Chrome.Helper" keeps its own. An interval of 0 gives no rows, and neither
// does a row without a header block.
TEST(TopProcessParserNetwork, ReadsTheLastBlockAsRates) {
  const auto rows = TopProcessParser::network(fixture("nettop.txt"), 2, 8);
  const std::vector<ProcessUsage> expected = {
      {512, "Safari", 2000, 500},
      {733, "Google Chrome.Helper", 3, 3},
      {201, "mDNSResponder", 5, 0},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(TopProcessParser::network(fixture("nettop.txt"), 0, 8).empty());
  EXPECT_TRUE(TopProcessParser::network("Safari.512,4000,1000,\n", 2, 8).empty());
}

TEST(TopProcessParserNetwork, SortsBySumOfBothDirections) {
  // b comes first with 6 + 6 = 12 against 10, although a has the larger single direction.
  const auto rows = TopProcessParser::network(",bytes_in,bytes_out,\na.1,10,0,\nb.2,6,6,\n", 1, 8);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].pid, 2);
  EXPECT_EQ(rows[1].pid, 1);
}

// Times are in nanoseconds: 1'000'000'000 of the 2 s interval is 50 %. A process without a
// previous value is left out, since its whole time so far, 4 s for "new", would read as 200 %. The
// first sample therefore yields no rows and only serves as the base for the next.
TEST(TopProcessParserGPU, PercentOfIntervalAboveThreshold) {
  const std::map<std::int32_t, std::uint64_t> previous = {{1, 1'000'000}, {2, 0}, {3, 500}, {4, 9'000'000'000}};
  const std::map<std::int32_t, TopProcessParser::NamedTime> current = {
      {1, {"tiny", 1'000'000 + 800'000}},    // 0.04 % of 2 s: left out
      {2, {"small", 1'200'000}},             // 0.06 %: listed
      {3, {"busy", 500 + 1'000'000'000}},    // 50 %
      {4, {"reset", 10}},                    // counter went down
      {5, {"new", 4'000'000'000}},           // no previous value
  };
  const auto rows = TopProcessParser::gpu(previous, current, 2, 8);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "busy");
  EXPECT_DOUBLE_EQ(rows[0].value, 50);
  EXPECT_EQ(rows[1].name, "small");
  EXPECT_NEAR(rows[1].value, 0.06, 1e-12);
  EXPECT_TRUE(TopProcessParser::gpu(previous, current, 0, 8).empty());
  EXPECT_TRUE(TopProcessParser::gpu({}, current, 2, 8).empty());
}

// Both directions are divided by the interval: "both" gives 6 + 6 = 12 and goes ahead of "in-only"
// with 20 / 2 = 10. One counter going down drops the process even if the other rose, as for
// "reset", where 100 fell to 50. A process that moved nothing is not listed.
TEST(TopProcessParserDisk, RatesOfBothCountersSortedBySum) {
  const std::map<std::int32_t, TopProcessParser::IOCounters> previous = {{1, {0, 0}}, {2, {0, 0}}, {3, {100, 100}}, {4, {5, 5}}};
  const std::map<std::int32_t, TopProcessParser::NamedIO> current = {
      {1, {"in-only", 20, 0}}, {2, {"both", 12, 12}}, {3, {"reset", 50, 200}}, {4, {"idle", 5, 5}}, {5, {"new", 9, 9}}};
  const auto rows = TopProcessParser::diskIO(previous, current, 2, 8);
  const std::vector<ProcessUsage> expected = {{2, "both", 6, 6}, {1, "in-only", 10, 0}};
  EXPECT_EQ(rows, expected);
  // A negative interval gives no rows, where dividing by it would give negative rates.
  EXPECT_TRUE(TopProcessParser::diskIO(previous, current, -1, 8).empty());
  EXPECT_TRUE(TopProcessParser::diskIO({}, current, 2, 8).empty());
}

}  // namespace
}  // namespace vesk
