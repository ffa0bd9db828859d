/*
 * Checks the process reader on a recorded proc tree whose processes are partly damaged on purpose,
 * and its parsers on literal text. A record that is missing, cut short or malformed gives an empty
 * result, not zeros, so a caller can tell "unknown" from "none".
 */
#include "Platform/System/ProcReader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk {
namespace {

const std::string kRoot = std::string(VESK_FIXTURES_DIR) + "/procs";

TEST(ProcReader, ListsNumericFoldersOnly) {
  ProcReader reader(kRoot);
  auto pids = reader.pids();
  // Folder order is not defined, so the list is sorted before it is compared.
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(pids, (std::vector<pid_t>{1, 777, 900, 4242, 31337}));
}

TEST(ProcReader, StatParsesFromTheLastParenthesis) {
  ProcReader reader(kRoot);
  // The name itself holds spaces and parentheses. Splitting at the first closing one would shift
  // the fields after it and give wrong ticks and start time.
  const auto weird = reader.stat(4242);
  ASSERT_TRUE(weird);
  EXPECT_EQ(weird->comm, "my (weird) name");
  EXPECT_EQ(weird->cpuTicks, 1000u);
  EXPECT_EQ(weird->startTime, 5000u);
  const auto init = reader.stat(1);
  ASSERT_TRUE(init);
  EXPECT_EQ(init->comm, "systemd");
  EXPECT_EQ(init->cpuTicks, 400u);
  EXPECT_EQ(init->startTime, 12u);
}

TEST(ProcReader, MalformedMissingOrVanishedGiveNothing) {
  ProcReader reader(kRoot);
  EXPECT_FALSE(reader.stat(777));    // cut off
  EXPECT_FALSE(reader.stat(31337));  // no closing parenthesis
  EXPECT_FALSE(reader.stat(5));      // no such process
  EXPECT_FALSE(reader.residentBytes(777));
  EXPECT_FALSE(reader.io(777));  // write_bytes missing
  EXPECT_FALSE(reader.io(1));    // unreadable / absent
  EXPECT_FALSE(reader.drmEngineNanoseconds(4242));
  EXPECT_FALSE(ProcReader("/nonexistent/proc").isAvailable());
  EXPECT_TRUE(ProcReader("/nonexistent/proc").pids().empty());
}

TEST(ProcReader, MemoryIOAndCommandName) {
  ProcReader reader(kRoot);
  // The file counts pages, so 1000 pages are 4096000 bytes where a page has 4096.
  EXPECT_EQ(reader.residentBytes(4242), 1000u * static_cast<std::uint64_t>(ProcReader::pageSize()));
  const auto io = reader.io(4242);
  ASSERT_TRUE(io);
  EXPECT_EQ(io->read, 40960u);
  EXPECT_EQ(io->written, 8192u);
  EXPECT_EQ(reader.commandName(900), "chromium-browser");
  EXPECT_EQ(reader.commandName(1), std::nullopt);
}

TEST(ProcReader, DrmTimeSumsEnginesOfDistinctClients) {
  ProcReader reader(kRoot);
  // Client 17 (seen through two descriptors) 1.5 s + 0.5 s; client 42 0.25 s; capacity and
  // cycle lines and a malformed value are not time.
  EXPECT_EQ(reader.drmEngineNanoseconds(900), 2'250'000'000u);
}

TEST(ProcReader, ParsersRejectGarbage) {
  EXPECT_FALSE(ProcReader::parseStat(""));
  // The line has enough fields and a valid start time; only the two tick counts, a and b, are not
  // numbers.
  EXPECT_FALSE(ProcReader::parseStat("12 (x) S 1 2 3 4 5 6 7 8 9 10 a b 0 0 20 0 1 0 5"));
  EXPECT_FALSE(ProcReader::parseStatmResidentPages("7"));
  EXPECT_FALSE(ProcReader::parseIO(""));
  // Valid descriptor text without any engine line is "no figure", not zero time.
  EXPECT_FALSE(ProcReader::parseDrmFdinfo("pos: 0\nflags: 02\n"));
}

}  // namespace
}  // namespace vesk
