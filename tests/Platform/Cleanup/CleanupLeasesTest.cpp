#include "Platform/Cleanup/CleanupLeases.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Clock.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ChildReport.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Root may take any lease; the kernel's own check is seen as a user, one of the test's own so no
// other test's processes come and go under it.
const uid_t kUser = 41000 + static_cast<uid_t>(::getpid() % 20000);

// An item of the user's, in a folder of its own: "item/a" and "item/sub/b" with a second name
// "item/sub/c" for the same file.
struct Item {
  fs::path folder;
  Item() {
    char pattern[] = "/tmp/vesk-leases.XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    folder = pattern;
    fs::create_directories(folder / "item/sub");
    std::ofstream(folder / "item/a") << "a";
    std::ofstream(folder / "item/sub/b") << "b";
    fs::create_hard_link(folder / "item/sub/b", folder / "item/sub/c");
  }
  ~Item() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  CleanupLeases lease() const {
    const UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    CleanupBudget budget{1000, SystemClock().continuous() + std::chrono::hours(1), [] { return SystemClock().continuous(); }, {}};
    const auto tree = CleanupFiles::tree(parent.get(), "item", budget, false, false);
    return CleanupLeases::take(parent.get(), "item", tree.stamps);
  }
};

std::string outcome(const std::function<std::string()>& leasing) {
  try {
    return leasing();
  } catch (const CleanupError& error) {
    return std::string("refused: ") + error.what();
  }
}

// What another process of the user, one that hides its files from /proc, does with item/sub/b.
TEST(CleanupLeases, AreGrantedOnlyWhileNoOtherProcessHasAFileOpenOrMapped) {
  const std::string busy = std::string("refused: ") + englishMessage(CleanupFailure::busy).data();
  struct Case {
    const char* hold;
    std::string expected;
  } const cases[] = {
      {"nothing", "leased 2 files"},
      {"path", "leased 2 files"},  // a path handle reads and writes nothing
      {"open", busy},
      {"write", busy},
      {"mapped", busy},
  };
  for (const auto& c : cases) {
    const auto report = test::reportFromAChildAs(kUser, [&] {
      const Item item;
      const test::RunningProgram holder(test::fixtureProgram("hidden_holder"),
                                        {c.hold, (item.folder / "item/sub/b").string()});
      if (!holder.firstLine().starts_with("ready")) return "the holder did not start: " + holder.firstLine();
      return outcome([&] { return "leased " + std::to_string(item.lease().count()) + " files"; });
    });
    EXPECT_EQ(report, c.expected) << c.hold;
  }
}

// Someone opening a leased file is kept out, and the holder learns of it (without being ended by
// the kernel's signal); once the leases are given up the file opens again.
TEST(CleanupLeases, SeeAnOpenWhileTheyAreHeld) {
  const auto report = test::reportFromAChildAs(kUser, [] {
    const Item item;
    const auto file = (item.folder / "item/a").string();
    std::string seen;
    {
      const auto leases = item.lease();
      seen += leases.held() ? "held" : "broken";
      const test::RunningProgram opener(test::fixtureProgram("hidden_holder"), {"try", file});
      seen += ", " + opener.firstLine() + ", " + (leases.held() ? "held" : "broken");
    }
    const test::RunningProgram later(test::fixtureProgram("hidden_holder"), {"try", file});
    return seen + ", then " + later.firstLine();
  });
  EXPECT_EQ(report, "held, try EWOULDBLOCK, broken, then try opened");
}

}  // namespace
}  // namespace vesk
