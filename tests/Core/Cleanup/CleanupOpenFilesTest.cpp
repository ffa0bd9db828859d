/*
 * Exercises how cleanup learns which files are in use, expressed as device and inode pairs. Text
 * in lsof's field format goes through a strict parser that yields the whole set of pairs or
 * nothing. The inventory takes a snapshot of the processes first, then adds the files they have
 * mapped to a given set, and refuses if the processes changed in between. A combined attempt
 * merges per-process descriptor files with that inventory and names the process behind a refusal.
 * A scripted process table with a frozen clock drives the inventory, so a test can change the
 * table at a precise moment; the last test reads a fake /proc tree instead.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Core/Cleanup/CleanupActivity.h"
#include "Core/Cleanup/CleanupProcessInventory.h"
#include "Platform/Cleanup/CleanupProcessReader.h"
#include "tests/support/FakeTree.h"

using namespace vesk;

namespace {

// A fixture that cannot be opened comes back as an empty string, which the parser refuses, so the
// ASSERT_TRUE checks below fail instead of passing on missing data.
std::string fixture(const char* name) {
  std::ifstream in(std::string(VESK_FIXTURES_DIR) + "/cleanup/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The argument is the id of a process lsof could not read. Refusing all of them shows that a text
// parses without needing any confirmation; confirming all of them shows that a rejection comes
// from the text itself.
const auto kNoConfirmation = [](std::int32_t) { return false; };
const auto kConfirms = [](std::int32_t) { return true; };

}  // namespace

TEST(CleanupLsofGrammar, ReadsFileRecordsOfEveryProcess) {
  const auto identities = CleanupActivity::parseOpenFiles(fixture("lsof-plain.txt"), kNoConfirmation);
  ASSERT_TRUE(identities);
  EXPECT_EQ(*identities, (CleanupActivity::Identities{{0x1000004, 2}, {0x1000004, 1153}, {0x1000004, 88172}}));
}

// A process lsof could not read is accepted only when it shows its working folder and program
// and the kernel confirms it holds no descriptors.
TEST(CleanupLsofGrammar, AcceptsOneUnreadableProcessOnlyWhenConfirmed) {
  const auto text = fixture("lsof-agent.txt");
  EXPECT_FALSE(CleanupActivity::parseOpenFiles(text, kNoConfirmation));
  // Starts at 0, which is no valid process id here, so finding 202 afterwards proves that the
  // callback ran and for which process.
  std::int32_t asked = 0;
  const auto identities = CleanupActivity::parseOpenFiles(text, [&](std::int32_t pid) {
    asked = pid;
    return true;
  });
  ASSERT_TRUE(identities);
  EXPECT_EQ(asked, 202);
  EXPECT_TRUE(identities->contains({0x1000004, 5000}));
  EXPECT_TRUE(identities->contains({0x2d7d0bc, 1091}));
  // One more error entry after the accepted text turns the result into a refusal, even though this
  // callback confirms every process.
  EXPECT_FALSE(CleanupActivity::parseOpenFiles(text + "ferr\n", kConfirms));
}

TEST(CleanupLsofGrammar, RejectsEveryMalformedOutput) {
  // A complete working-folder record: descriptor, type, device and inode. The cases reuse it so
  // that the surrounding text is well formed and the named defect is what gets refused; dropping
  // its last character, for instance, removes just the final line feed.
  const std::string cwd = "fcwd\ntDIR\nD0x1\ni2\n";
  struct Case {
    const char* name;
    std::string text;
  } const cases[] = {
      {"empty", ""},
      {"no final line feed", "p1\n" + cwd.substr(0, cwd.size() - 1)},
      {"empty line", "p1\n\n" + cwd},
      {"type before any file", "p1\ntREG\n" + cwd},
      {"second type", "p1\nf3\ntREG\ntREG\nD0x1\ni2\n"},
      {"device without 0x", "p1\nf3\ntREG\nD1\ni2\n"},
      {"device not hex", "p1\nf3\ntREG\nD0xzz\ni2\n"},
      {"unknown field", "p1\n" + cwd + "n/some/name\n"},
      {"repeated process", "p1\n" + cwd + "p1\n" + cwd},
      {"process without files", "p1\np2\n" + cwd},
      {"ends with a process", "p1\n" + cwd + "p2\n"},
      {"regular file without inode", "p1\nf3\ntREG\nD0x1\n"},
      {"descriptor number with a letter", "p1\nf3u\ntREG\nD0x1\ni2\n"},
      {"unknown type", "p1\nf3\ntWHAT\nD0x1\ni2\n"},
      {"error entry with a type", "p1\n" + cwd + "ferr\ntREG\n"},
      {"process id zero", "p0\n" + cwd},
      {"process id not a number", "pabc\n" + cwd},
      {"file without descriptor", "p1\nf\ntREG\nD0x1\ni2\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(CleanupActivity::parseOpenFiles(c.text, kConfirms)) << c.name;
  // The counterpart to the rejections: a pipe passes with neither device nor inode, while the
  // regular file without an inode above is refused.
  EXPECT_TRUE(CleanupActivity::parseOpenFiles("p1\nf3\ntPIPE\n", kConfirms)) << "a pipe needs no identity";
}

namespace {

// An inventory over a scripted process table, in virtual time.
struct ScriptedProcesses {
  std::map<std::int32_t, CleanupProcessSnapshot> table;
  std::map<std::int32_t, CleanupMappedRegions> regions;
  std::function<void()> onRegions;  // runs while regions are read
  std::optional<CleanupInventoryFailure> failure;
  std::optional<std::int32_t> failedProcess;

  // The callbacks capture this object by pointer, so it must stay in place and outlive the
  // inventory. In return, edits to the table or regions made after this call are seen by the next
  // query.
  CleanupProcessInventory inventory() {
    CleanupProcessInventory inventory;
    inventory.uid = 1000;
    inventory.processIDs = [this] {
      std::vector<std::int32_t> ids;
      for (const auto& [pid, process] : table) ids.push_back(pid);
      return std::optional(ids);
    };
    inventory.processState = [this](std::int32_t pid) {
      // A process erased from the table reads as gone, which is how a test makes one end between
      // two looks.
      const auto found = table.find(pid);
      return found == table.end() ? CleanupProcessState::gone() : CleanupProcessState::active(found->second);
    };
    inventory.mappedRegions = [this](std::int32_t pid) {
      // The hook is emptied before it runs, so it fires once, at the first region read, and not
      // again for the next process. It also runs before the lookup below.
      if (onRegions) std::exchange(onRegions, nullptr)();
      return regions.contains(pid) ? regions[pid] : CleanupMappedRegions{CleanupMappedRegions::Kind::gone, {}};
    };
    // Time stands still at 0, so a deadline of 1 is never reached and no refusal here can come
    // from a timeout.
    inventory.now = [] { return Clock::Instant(0); };
    inventory.maximumRegions = 100;
    inventory.reportFailure = [this](CleanupInventoryFailure f, std::optional<std::int32_t> pid) {
      failure = f;
      failedProcess = pid;
    };
    inventory.didReadRegions = [](long long) {};
    return inventory;
  }
};

// An empty list still counts as listed, which keeps "no regions at all" apart from regions that
// could not be read.
CleanupMappedRegions mapped(std::initializer_list<CleanupMappedRegions::Region> regions) {
  return {CleanupMappedRegions::Kind::listed, regions};
}

}  // namespace

TEST(CleanupProcessInventory, AddsMappedFilesOnlyWhenEveryProcessIsCoveredAndUnchanged) {
  const Clock::Instant deadline(1);
  // The first region ends at 0x1000 + 0x1000 = 0x2000, exactly where the second starts, so
  // touching regions are in order. The second has no file behind it and adds nothing to the
  // result.
  const CleanupMappedRegions normal = mapped({{0x1000, 0x1000, CleanupIdentity{8, 77}}, {0x2000, 0x1000, std::nullopt}});
  struct Case {
    const char* name;
    // The processes whose descriptors were already listed; a live process outside this set makes
    // the mapped files refuse.
    std::set<std::int32_t> represented;
    // Given to both processes. In the overflow case the start is 11 below 2^64, so adding 0x1000
    // wraps round to 0xff5, an end that lies before its start.
    CleanupMappedRegions regions;
    // Runs during the first region read, after the earlier snapshot was taken, so the change falls
    // inside the window the inventory has to detect.
    std::function<void(ScriptedProcesses&)> meanwhile;
    std::optional<CleanupInventoryFailure> failure;
  } const cases[] = {
      {"complete", {10, 11}, normal, nullptr, std::nullopt},
      {"a live process missing from the descriptors", {10}, normal, nullptr, CleanupInventoryFailure::descriptorCoverage},
      {"empty region", {10, 11}, mapped({{0x1000, 0, CleanupIdentity{8, 77}}}), nullptr,
       CleanupInventoryFailure::invalidRegion},
      {"regions out of order", {10, 11},
       mapped({{0x3000, 0x1000, std::nullopt}, {0x1000, 0x1000, std::nullopt}}), nullptr,
       CleanupInventoryFailure::invalidRegion},
      {"end overflows", {10, 11}, mapped({{~std::uint64_t(0) - 10, 0x1000, std::nullopt}}), nullptr,
       CleanupInventoryFailure::invalidRegion},
      {"no regions at all", {10, 11}, mapped({}), nullptr, CleanupInventoryFailure::emptyMappings},
      {"unreadable regions", {10, 11}, {CleanupMappedRegions::Kind::unavailable, {}}, nullptr,
       CleanupInventoryFailure::regionRead},
      {"a process starts meanwhile", {10, 11}, normal,
       [](ScriptedProcesses& s) { s.table[12] = {12, 1000, 5, 0}; }, CleanupInventoryFailure::processesChanged},
      {"a process restarts under its id", {10, 11}, normal,
       [](ScriptedProcesses& s) { s.table[11].seconds = 99; }, CleanupInventoryFailure::processesChanged},
      {"a process ends meanwhile", {10, 11}, normal, [](ScriptedProcesses& s) { s.table.erase(11); }, std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptedProcesses scripted;
    scripted.table = {{10, {10, 1000, 1, 0}}, {11, {11, 1000, 2, 0}}};
    scripted.regions = {{10, c.regions}, {11, c.regions}};
    if (c.meanwhile) scripted.onRegions = [&scripted, &c] { c.meanwhile(scripted); };
    const auto inventory = scripted.inventory();
    const auto before = inventory.snapshot(deadline, {});
    // Must stop the test here, because the snapshot is dereferenced below.
    ASSERT_TRUE(before) << c.name;
    const auto result = inventory.augment({{1, 2}}, c.represented, *before, deadline, {});
    EXPECT_EQ(result.has_value(), !c.failure) << c.name;
    EXPECT_EQ(scripted.failure, c.failure) << c.name;
    if (result) {
      // The starting pair {1, 2} is kept, and {8, 77}, mapped by both processes, appears once.
      EXPECT_EQ(*result, (CleanupActivity::Identities{{1, 2}, {8, 77}})) << c.name;
    }
  }
}

TEST(CleanupProcessInventory, StopsAtTheRegionBudget) {
  ScriptedProcesses scripted;
  scripted.table = {{10, {10, 1000, 1, 0}}};
  std::vector<CleanupMappedRegions::Region> many;
  // 101 regions against a budget of 100. They are non-empty, ascending and touching (0x1000,
  // 0x2000 and so on), so the count is the one thing left to refuse.
  for (std::uint64_t i = 0; i < 101; ++i) many.push_back({0x1000 * (i + 1), 0x1000, std::nullopt});
  scripted.regions[10] = {CleanupMappedRegions::Kind::listed, many};
  const auto inventory = scripted.inventory();
  const auto before = inventory.snapshot(Clock::Instant(1), {});
  EXPECT_FALSE(inventory.augment({}, {10}, *before, Clock::Instant(1), {}));
  EXPECT_EQ(scripted.failure, CleanupInventoryFailure::regionLimit);
}

TEST(CleanupProcessInventory, CoverageIgnoresEndedProcessesButNotNewOnes) {
  const CleanupProcessInventory::Snapshot before = {{1, {1, 5, 1, 0}}, {2, {2, 5, 2, 0}}};
  // Process 2 has ended and process 1 is unchanged, so the current list, given first, is still
  // covered by the earlier one.
  EXPECT_TRUE(CleanupProcessInventory::covered({{1, {1, 5, 1, 0}}}, before));
  EXPECT_FALSE(CleanupProcessInventory::covered({{3, {3, 5, 3, 0}}}, before));
  // Same process id, but the last field went from 0 to 1: that counts as a different process, not
  // as the one seen before.
  EXPECT_FALSE(CleanupProcessInventory::covered({{1, {1, 5, 1, 1}}}, before));
}

// A process whose files the kernel hides is covered as hidden, so the move proves each file free
// with a lease, whatever the process calls itself; a ring whose registered files cannot be listed
// refuses the check and names its process, as does a process the inventory cannot follow.
TEST(CleanupOpenFiles, HiddenProcessesAreListedAndOthersRefuseByName) {
  using Kind = CleanupProcessFiles::Kind;
  struct Case {
    const char* name;
    Kind kind;
    const char* process;
    // Applies to process 11 alone; process 10 stays readable in every case.
    bool regionsReadable;
    std::optional<CleanupInventoryFailure> failure;
    std::vector<CleanupProcessName> hidden;
  } const cases[] = {
      {"a password manager", Kind::unreadable, "keepassxc", false, std::nullopt, {{"keepassxc", 11}}},
      {"an agent", Kind::unreadable, "ssh-agent", false, std::nullopt, {{"ssh-agent", 11}}},
      {"a hidden ring", Kind::hiddenRegisteredFiles, "fio", true, CleanupInventoryFailure::registeredFiles, {}},
      {"readable files, unreadable regions", Kind::read, "worker", false, CleanupInventoryFailure::regionRead, {}},
  };
  for (const auto& c : cases) {
    ScriptedProcesses scripted;
    scripted.table = {{10, {10, 1000, 1, 0}}, {11, {11, 1000, 2, 0}}};
    const auto normal = mapped({{0x1000, 0x1000, CleanupIdentity{8, 77}}});
    scripted.regions = {{10, normal}, {11, c.regionsReadable ? normal : CleanupMappedRegions{CleanupMappedRegions::Kind::unavailable, {}}}};
    CleanupActivity::OpenFilesSources sources;
    sources.uid = 1000;
    sources.inventory = scripted.inventory();
    sources.processFiles = [&c](std::int32_t pid) {
      if (pid == 10) return CleanupProcessFiles{Kind::read, {{1, 2}}, ""};
      // A readable process reports an empty name here, so the name expected in the "worker" case
      // has to come from executableName.
      return CleanupProcessFiles{c.kind, {}, c.kind == Kind::read ? "" : c.process};
    };
    sources.executableName = [&c](std::int32_t) { return std::optional<std::string>(c.process); };
    sources.now = [] { return Clock::Instant(0); };
    const auto attempt = CleanupActivity::openFileAttempt(sources, Clock::Instant(1), 100, {});
    EXPECT_EQ(attempt.identities.has_value(), !c.failure) << c.name;
    EXPECT_EQ(attempt.hidden, c.hidden) << c.name;
    if (c.failure) {
      EXPECT_EQ(attempt.failure, *c.failure) << c.name;
      EXPECT_EQ(attempt.process, (CleanupProcessName{c.process, 11})) << c.name;
    } else {
      // Both pairs come from process 10, {1, 2} from its descriptors and {8, 77} from its regions.
      // The hidden process 11 adds nothing, and its unreadable regions do not fail the attempt.
      EXPECT_EQ(*attempt.identities, (CleanupActivity::Identities{{1, 2}, {8, 77}})) << c.name;
    }
  }
}

// A set-user-id program the user started (sudo, the document portal's fusermount3) runs as its
// owner: it is that user's process, like root's own, and neither blocks the check nor is read.
TEST(CleanupProcessInventory, ListsTheUsersProcessesByTheirEffectiveUser) {
  test::FakeTree proc;
  const auto process = [&](int pid, int real, int effective) {
    const std::string id = std::to_string(pid);
    // The four numbers are the real, effective, saved and filesystem user ids, in the order the
    // kernel writes them; only the first differs from the rest.
    proc.write(id + "/status", "Name:\tworker\nUid:\t" + std::to_string(real) + "\t" + std::to_string(effective) +
                                   "\t" + std::to_string(effective) + "\t" + std::to_string(effective) + "\n");
    // The start time is the 22nd field of stat, so the filler before it must keep its count.
    // Process 10 gets 110, and each process a different value.
    proc.write(id + "/stat", id + " (worker) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " + std::to_string(100 + pid) + " 0 0\n");
  };
  process(10, 1000, 1000);
  process(11, 1000, 0);     // set-user-id root
  process(12, 1000, 1001);  // set-user-id another user
  process(13, 0, 1000);     // started by root as the user
  const auto reader = std::make_shared<CleanupProcessReader>(proc.root());
  ScriptedProcesses scripted;
  // Keeps the scripted user id 1000, clock and failure report, and replaces just the two process
  // queries with the reader's.
  auto inventory = scripted.inventory();
  inventory.processIDs = [reader] { return reader->processIDs(1000); };
  inventory.processState = [reader](std::int32_t pid) { return reader->state(pid); };
  const auto snapshot = inventory.snapshot(Clock::Instant(1), {});
  ASSERT_TRUE(snapshot) << (scripted.failure ? rawValue(*scripted.failure) : "");
  std::set<std::int32_t> listed;
  for (const auto& entry : *snapshot) listed.insert(entry.first);
  // 10 and 13 have effective user 1000. 11 and 12 have that user only as their real id, so they
  // are left out.
  EXPECT_EQ(listed, (std::set<std::int32_t>{10, 13}));
}
