// Quitting while the cleanup engine moves files: the real engine moves real files of a
// temporary folder to the Trash under its real move lock, held inside its Trash step (the item
// sits in the engine's staging folder) until the test lets it go.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>

#include "App/OverviewPopover.h"
#include "App/QuitPath.h"
#include "Core/Cleanup/MoveLock.h"
#include "Core/Cleanup/CleanupService.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/TerminationSignals.h"
#include "tests/support/FakeOverviewModel.h"
#include "tests/support/FakeTrash.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/OwnFoldersCleanup.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One cleanup run of a month-old build folder, on a worker, stopped inside its Trash step.
class HeldMove {
 public:
  HeldMove() {
    test::writeText(item / "output.bin", std::string(20000, 'o'));
    service.maximumEntries = 200000;
    service.maximumCandidates = 500;
    service.scanTimeLimit = 30s;
    // No process of this test holds the folder; the machine's other processes say nothing here.
    service.openFiles = [](std::stop_token) { return std::optional<CleanupService::Identities>(CleanupService::Identities{}); };
    service.trash = std::make_shared<test::FakeTrash>(
        [this, real = service.trash](int directory, const std::string& name, const fs::path& originalPath,
                                     const CleanupIdentity& expected) {
          hold();
          return real->moveToTrash(directory, name, originalPath, expected);
        });
  }

  ~HeldMove() { release(); }  // a failed test leaves no worker waiting

  void start() {
    const auto scan = service.scan(later);
    std::set<Uuid> all;
    for (const auto& candidate : scan.candidates) all.insert(candidate.id);
    ASSERT_EQ(all.size(), 1u) << ::testing::PrintToString(scan.notices);
    work.run(nullptr, [this, scan, all](std::stop_token) { return service.clean(scan, all, later); },
             [this](CleanupResult outcome) { result = std::move(outcome); });
    ASSERT_TRUE(test::waitUntil([&] { return held.load(); }, 30s)) << "the move never reached the Trash";
    ASSERT_TRUE(isHalfMoved());
  }

  void release() {
    const std::lock_guard guard(lock);
    released = true;
    wake.notify_all();
  }

  // The item has left its place and sits in the staging folder.
  bool isHalfMoved() const { return !fs::exists(item) && stagingLeft(); }
  // The item is in the Trash whole, and nothing is left where it was.
  bool isMoved() const {
    const fs::path trashed = root / "data/Trash/files/old-build/output.bin";
    return !fs::exists(item) && !stagingLeft() && fs::exists(trashed) &&
           test::readText(trashed) == std::string(20000, 'o');
  }

  test::TempHome home;
  const fs::path root = fs::canonical(home.root());
  const fs::path tmp = root / "tmp";
  const fs::path item = tmp / "old-build";
  std::optional<CleanupResult> result;
  // The move lock this move and the quit path share.
  std::shared_ptr<MoveLock> moveLock = std::make_shared<MoveLock>();

 private:
  void hold() {
    held = true;
    std::unique_lock guard(lock);
    wake.wait(guard, [this] { return released; });
  }
  bool stagingLeft() const {
    for (const auto& entry : fs::directory_iterator(tmp))
      if (entry.path().filename().string().starts_with(".vesk-cleanup-")) return true;
    return false;
  }

  // Items made now are a month old for an analysis dated a month ahead.
  const Dates::Date later = std::chrono::system_clock::now() + std::chrono::hours(24 * 31);
  CleanupService service = test::ownFoldersCleanup(root, tmp, moveLock);
  std::atomic<bool> held = false;
  std::mutex lock;
  std::condition_variable wake;
  bool released = false;
  BackgroundWork work{"test.held-move"};  // declared last: joined before the rest goes
};

// What the app's state was when the quit path ended the event loop.
struct Ending {
  std::size_t fileOperations = 0;
  bool moved = false;
};

// The quit path of this machine (the app's move lock, the real alert), with the
// event loop's end recorded instead.
struct Quitting {
  explicit Quitting(const HeldMove& move) {
    auto deps = QuitPath::Dependencies::forThisMachine(Scheduler::main(), move.moveLock);
    deps.quit = [this, &move] { ended = Ending{move.moveLock->mutationCount(), move.isMoved()}; };
    path = std::make_unique<QuitPath>(std::move(deps));
  }
  std::optional<Ending> ended;
  std::unique_ptr<QuitPath> path;
};

QMessageBox* shownAlert() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) return box;
  return nullptr;
}

TEST(QuitPathTest, QuitDuringAMoveShowsTheAlertAndKeepsTheAppUntilTheMoveIsDone) {
  test::qtApp();
  HeldMove move;
  Quitting quitting(move);
  test::FakeOverviewModel model;
  ManualScheduler redraws;
  OverviewPopover overview(model, OverviewPopover::Dependencies{
                                      {}, [&] { quitting.path->request(QuitPath::Request::user); }, {}, {}, &redraws});
  auto* quit = overview.findChild<QPushButton*>(QStringLiteral("quit"));
  ASSERT_TRUE(quit);
  move.start();
  ASSERT_EQ(move.moveLock->mutationCount(), 1u);

  quit->click();
  QMessageBox* alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), QStringLiteral("A file operation is still in progress"));
  EXPECT_EQ(alert->informativeText(), QStringLiteral("Wait for the operation to finish before quitting Vesk."));
  ASSERT_EQ(alert->buttons().size(), 1);
  EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("OK"));
  EXPECT_TRUE(alert->isModal());
  quit->click();  // a second Quit brings the same alert forward
  EXPECT_EQ(shownAlert(), alert);
  alert->buttons().front()->click();
  EXPECT_TRUE(test::waitUntil([] { return !shownAlert(); }));
  EXPECT_FALSE(quitting.ended) << "the quit was refused";
  EXPECT_TRUE(move.isHalfMoved()) << "the move went on undisturbed";

  move.release();
  ASSERT_TRUE(test::waitUntil([&] { return move.result.has_value(); }, 30s));
  ASSERT_EQ(move.result->outcomes.size(), 1u);
  EXPECT_EQ(move.result->outcomes[0].status, CleanupOutcome::Status::moved) << move.result->outcomes[0].detail;
  EXPECT_TRUE(move.isMoved());
  EXPECT_FALSE(quitting.ended) << "the refused quit stays refused";

  quit->click();  // the user quits again once the move is done
  ASSERT_TRUE(quitting.ended);
  EXPECT_FALSE(shownAlert());
}

TEST(QuitPathTest, SigtermDuringAMoveWaitsForTheMoveAndThenQuits) {
  test::qtApp();
  HeldMove move;
  Quitting quitting(move);
  TerminationSignals terminations([&] { quitting.path->request(QuitPath::Request::unattended); });
  move.start();

  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_TRUE(test::waitUntil([&] { return quitting.path->isWaiting(); }));
  EXPECT_FALSE(shownAlert()) << "nobody is asked";
  EXPECT_FALSE(quitting.ended);
  EXPECT_TRUE(move.isHalfMoved());

  move.release();
  ASSERT_TRUE(test::waitUntil([&] { return quitting.ended.has_value(); }, 30s));
  EXPECT_EQ(quitting.ended->fileOperations, 0u);
  EXPECT_TRUE(quitting.ended->moved) << "the quit came before the item reached the Trash";
  EXPECT_FALSE(quitting.path->isWaiting());
}

// The cleanup window's work outside the move lock (its open-files check, a cloud drive's
// download removal) holds the quit like a move does.
TEST(QuitPathTest, TheCleanupWindowsWorkRefusesAQuitWithoutAnyReservation) {
  test::qtApp();
  bool windowMoving = true;
  int quits = 0;
  const auto moveLock = std::make_shared<MoveLock>();
  auto deps = QuitPath::Dependencies::forThisMachine(Scheduler::main(), moveLock, [&] { return windowMoving; });
  deps.showBusyAlert = [] {};
  deps.quit = [&] { ++quits; };
  QuitPath path(std::move(deps));
  ASSERT_EQ(moveLock->mutationCount(), 0u);

  EXPECT_FALSE(path.shouldTerminate());
  path.request(QuitPath::Request::user);
  EXPECT_EQ(quits, 0);
  windowMoving = false;
  EXPECT_TRUE(path.shouldTerminate());
  path.request(QuitPath::Request::user);
  EXPECT_EQ(quits, 1);
}

// The rules of the path on virtual time, with a move lock the test sets.
struct Rules {
  ManualScheduler scheduler;
  std::size_t fileOperations = 0;
  int alerts = 0, quits = 0;
  QuitPath path{QuitPath::Dependencies{[this] { return fileOperations; }, [this] { ++alerts; }, [this] { ++quits; },
                                       &scheduler}};
};

TEST(QuitPathTest, AnUnattendedQuitWaitsAtMostItsLimitAndAUserQuitNeverWaits) {
  test::qtApp();
  struct Case {
    const char* name;
    std::optional<std::chrono::milliseconds> moveEnds;  // none = runs past the limit
    std::chrono::milliseconds quitsAfter;
  };
  const Case cases[] = {
      {"nothing moves", 0ms, 0ms},
      {"the move ends", 5050ms, 5100ms},
      {"the move outlasts the limit", std::nullopt, QuitPath::kMoveWait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rules rules;
    rules.fileOperations = c.moveEnds == 0ms ? 0 : 1;
    rules.path.request(QuitPath::Request::user);
    EXPECT_EQ(rules.quits, c.moveEnds == 0ms ? 1 : 0);
    EXPECT_EQ(rules.alerts, c.moveEnds == 0ms ? 0 : 1);
    if (rules.quits) continue;

    rules.path.request(QuitPath::Request::unattended);
    rules.path.request(QuitPath::Request::unattended);  // logind's SIGHUP right after its SIGTERM
    std::chrono::milliseconds elapsed{0};
    while (rules.quits == 0 && elapsed < QuitPath::kMoveWait + 1s) {
      if (c.moveEnds && elapsed >= *c.moveEnds) rules.fileOperations = 0;
      rules.scheduler.advance(50ms);
      elapsed += 50ms;
    }
    EXPECT_EQ(rules.quits, 1);
    EXPECT_EQ(elapsed, c.quitsAfter);
    EXPECT_EQ(rules.alerts, 1);
    rules.scheduler.advance(60s);
    EXPECT_EQ(rules.quits, 1);
  }
}

// The X session manager ends the session with a Quit event to the application; the path takes
// it like a signal instead of letting the application end at once.
TEST(QuitPathTest, TheApplicationsQuitEventsGoThroughThePath) {
  QApplication& app = test::qtApp();
  Rules rules;
  rules.fileOperations = 1;
  rules.path.interceptApplicationQuit(app);
  QEvent sessionEnds(QEvent::Quit);
  QCoreApplication::sendEvent(&app, &sessionEnds);
  EXPECT_TRUE(rules.path.isWaiting());
  EXPECT_EQ(rules.quits, 0);
  rules.fileOperations = 0;
  rules.scheduler.advance(QuitPath::kPollInterval);
  EXPECT_EQ(rules.quits, 1);
}

}  // namespace
}  // namespace vesk
