#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "Core/Cleanup/CleanupCacheLayout.h"
#include "Core/Cleanup/CleanupService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ChildReport.h"
#include "tests/support/FakeTrash.h"
#include "tests/support/OwnFoldersCleanup.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// The real engine as a user of the test's own (root would pass every lease and see every
// process), so the kernel decides: a user whose only other process is one that hides its files.
const uid_t kUser = 42000 + static_cast<uid_t>(::getpid() % 20000);

// Four items in a temporary folder of the user's; the hidden process does `hold` with `held`.
std::string cleanBeside(const char* hold, const char* held) {
  char pattern[] = "/tmp/vesk-hidden.XXXXXX";
  if (!::mkdtemp(pattern)) return "mkdtemp";
  const fs::path root = pattern;
  const fs::path tmp = root / "tmp";
  for (const char* item : {"a", "b", "c", "d"}) {
    fs::create_directories(tmp / item / "inner");
    std::ofstream(tmp / item / "file") << std::string(5000, 'x');
    std::ofstream(tmp / item / "inner/other") << item;
  }
  std::string outcomes;
  {
    const test::RunningProgram hidden(test::fixtureProgram("hidden_holder"), {hold, (tmp / held).string()});
    if (!hidden.firstLine().starts_with("ready")) return "the hidden process did not start: " + hidden.firstLine();
    CleanupService service = test::ownFoldersCleanup(root, tmp, std::make_shared<MoveLock>());
    service.trash = std::make_shared<test::FakeTrash>(root / "Trash");
    fs::create_directories(root / "Trash");
    // A month ahead, so the items count as old.
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(24 * 31);
    const auto scan = service.scan(later);
    std::set<Uuid> all;
    for (const auto& candidate : scan.candidates) all.insert(candidate.id);
    const auto result = service.clean(scan, all, later);
    for (const auto& notice : scan.notices) outcomes += "notice: " + notice + "; ";
    std::map<std::string, std::string> byItem;
    for (const auto& outcome : result.outcomes)
      byItem[outcome.candidate.url.filename().string()] =
          outcome.status == CleanupOutcome::Status::moved ? "moved" : "kept: " + outcome.detail;
    for (const auto& [item, what] : byItem) outcomes += item + " " + what + "; ";
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return outcomes;
}

}  // namespace

// A process that turns dumping off (a password manager, ssh-agent) keeps its files from the
// user's /proc. It no longer stops every cleanup: each item moves under a lease on every file,
// which the kernel refuses while any process has the file open or mapped.
TEST(CleanupHiddenProcess, EveryItemMovesButTheOneItHolds) {
  const std::string busy = message(CleanupFailure::busy);
  struct Case {
    const char* hold;
    const char* held;
    std::string expected;
  } const cases[] = {
      {"nothing", "a/file", "a moved; b moved; c moved; d moved; "},
      {"open", "b/file", "a moved; b kept: " + busy + "; c moved; d moved; "},
      {"mapped", "c/inner/other", "a moved; b moved; c kept: " + busy + "; d moved; "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::reportFromAChildAs(kUser, [&] { return cleanBeside(c.hold, c.held); }), c.expected) << c.hold;
  }
}
