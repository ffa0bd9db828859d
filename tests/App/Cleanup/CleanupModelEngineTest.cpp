// The model over the real cleanup engine on a temporary tree: the engine's age rule decides
// with the clock the test gives it (a file's change time cannot be set back), and a confirmed
// move ends in the Trash.
#include <gtest/gtest.h>

#include "App/Cleanup/CleanupModel.h"
#include "Core/Cleanup/CleanupService.h"
#include "tests/App/Cleanup/CleanupHarness.h"
#include "tests/support/FakeTrash.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Phase = CleanupModel::Phase;

// Joins the real service to the model inside a temporary home. The harness is here for its
// measurement controller only; its own model stays unused.
class CleanupModelEngine : public ::testing::Test {
 protected:
  // Starts from the machine's own service and then redirects its folders, Trash and clock into the
  // test. A path left as it was would let the scan reach outside the temporary tree.
  CleanupService service(Dates::Date now) const {
    CleanupService s = CleanupService::forThisMachine(std::make_shared<MoveLock>());
    s.derivedData = root / "Library/Developer/Xcode/DerivedData";
    s.temporary = root / "tmp";
    s.cacheLayouts = CleanupCacheLayout::linuxLayouts(root / "cache", root / "config");
    s.logRoot = root / "state";
    s.anchors = {root};
    s.maximumEntries = 200000;
    s.maximumCandidates = 500;
    s.scanTimeLimit = std::chrono::seconds(30);
    // Nothing of the user's is open or running: the rules alone decide.
    s.openFiles = [](std::stop_token) {
      return std::optional<CleanupService::Identities>(CleanupService::Identities{});
    };
    s.cacheApplicationIsRunning = [](const std::vector<std::string>&) { return false; };
    s.trash = trash;
    // Copied into the lambda, so each model keeps the one moment it was made with.
    s.clock = [now] { return now; };
    return s;
  }

  std::unique_ptr<CleanupModel> model(Dates::Date now) {
    return std::make_unique<CleanupModel>(CleanupModel::Dependencies::of(service(now), std::nullopt, std::nullopt,
                                                                         std::nullopt, std::nullopt, *h.measurement));
  }

  // Needs a finished scan. The pointer reaches into that scan, so it must not be used once a move
  // has cleared it.
  static const CleanupCandidate* find(const CleanupModel& m, const fs::path& url) {
    for (const auto& c : m.scan()->candidates)
      if (c.url == url) return &c;
    return nullptr;
  }

  test::TempHome home;
  // Resolved once, so that a temporary folder behind a symbolic link does not make the engine's
  // paths differ from the ones compared here.
  fs::path root = fs::canonical(home.root());
  std::shared_ptr<test::FakeTrash> trash = std::make_shared<test::FakeTrash>(root / "Trash");
  test::ModelHarness h;
};

TEST_F(CleanupModelEngine, ATemporaryItemIsOfferedOnlyOnceItsMonthHasPassedAndMovesToTheTrash) {
  const fs::path item = root / "tmp" / "old-build";
  test::writeText(item / "output.bin", std::string(20000, 'o'));
  const Dates::Date today = std::chrono::system_clock::now();

  // By this clock the item is one day old, too young to be offered.
  auto recent = model(today + std::chrono::hours(24));
  recent->analyze();
  ASSERT_TRUE(test::waitUntil([&] { return recent->phase() != Phase::scanning; }));
  ASSERT_EQ(recent->phase(), Phase::ready);
  EXPECT_EQ(find(*recent, item), nullptr);

  // The same untouched item is now 31 days old, so only the clock separates the two outcomes.
  auto later = model(today + std::chrono::hours(24 * 31));
  later->analyze();
  ASSERT_TRUE(test::waitUntil([&] { return later->phase() != Phase::scanning; }));
  const CleanupCandidate* offered = find(*later, item);
  ASSERT_NE(offered, nullptr) << ::testing::PrintToString(later->scan()->notices);
  EXPECT_FALSE(offered->protectionReason);
  EXPECT_TRUE(later->selectedIDs().empty());

  later->setSelectedIDs({offered->id});
  later->requestConfirmation();
  later->cleanConfirmed();
  ASSERT_TRUE(test::waitUntil([&] { return later->phase() == Phase::finished; }));
  ASSERT_EQ(later->result()->outcomes.size(), 1u);
  EXPECT_EQ(later->result()->outcomes[0].status, CleanupOutcome::Status::moved) << later->result()->outcomes[0].detail;
  EXPECT_FALSE(fs::exists(item));
  // The folder is one candidate and moves whole: a single Trash entry, with the file still inside
  // it.
  ASSERT_EQ(trash->moved.size(), 1u);
  EXPECT_EQ(trash->moved[0].original, item);
  EXPECT_EQ(test::readText(trash->moved[0].trashed / "output.bin"), std::string(20000, 'o'));
}

}  // namespace
}  // namespace vesk
