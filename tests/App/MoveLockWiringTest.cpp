// The app's one move lock as the delegate hands it out: the cleanup, the uninstaller, the
// updater and the quit path, each built by the real delegate over the test environment, all
// use the environment's lock, so quitting waits for every mover and the cleanup sees the
// updater's folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "App/AppDelegate.h"
#include "App/Cleanup/CleanupFeature.h"
#include "App/Uninstall/UninstallFeature.h"
#include "App/Updates/UpdatesFeature.h"
#include "Core/Cleanup/MoveLock.h"
#include "Core/Uninstall/UninstallPlan.h"
#include "Core/Uninstall/UninstallResult.h"
#include "Core/Updates/ReleaseManifest.h"
#include "Core/Updates/UpdateInstaller.h"
#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/Uninstall/UninstallFailure.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/EnvironmentVariables.h"
#include "tests/support/TestEnvironment.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

void dismissAlerts() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) box->close();
}

// The updater's working folders among the entries of `folder` that `lock` lists.
std::vector<fs::path> listedUpdateFolders(const fs::path& folder, const MoveLock& lock) {
  std::vector<fs::path> listed;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().string().starts_with(UpdateInstaller::kWorkingPrefix) && lock.isUpdateFolder(entry.path()))
      listed.push_back(entry.path());
  return listed;
}

TEST(MoveLockWiringTest, TheMoversAndTheQuitPathShareTheEnvironmentsLock) {
  test::TestEnvironment environment;
  const fs::path root = fs::canonical(environment.home.root());
  // The updater's working folders and the cleanup's look at them in the shared /tmp, whose
  // entries the analysis weighs also where the open-file check is unavailable (for root,
  // who cannot read every process's files); the folders are told apart by their ids.
  const fs::path temporary = "/tmp";
  test::EnvironmentVariables variables;
  variables.set("TMPDIR", temporary.string());
  AppDelegate app(environment.environment);
  MoveLock& lock = *environment.environment.moveLock;

  // A reservation on the environment's lock, as a move of the cleanup makes it: the quit path
  // refuses to quit and the uninstaller's engine leaves the reserved bundle alone.
  const fs::path bundle = root / "Applications/Foo.app";
  fs::create_directories(bundle);
  const auto uninstallModel = app.uninstall().dependencies().model();
  UninstallPlan plan;
  plan.items.push_back(UninstallItem{.id = Uuid::random(), .url = bundle});
  const std::set<Uuid> chosen{plan.items[0].id};
  const std::string busy = message(UninstallFailure::busy);
  {
    const auto reservation = lock.reserveMutation({bundle});
    ASSERT_TRUE(reservation);
    EXPECT_FALSE(app.quitPath().shouldTerminate()) << "the quit path does not see the reservation";
    dismissAlerts();
    const UninstallResult refused = uninstallModel.uninstall(plan, chosen, false, {});
    EXPECT_EQ(refused.error, busy) << "the uninstaller does not see the reservation";
    lock.releaseMutation(*reservation);
  }
  EXPECT_TRUE(app.quitPath().shouldTerminate());
  const UninstallResult unreserved = uninstallModel.uninstall(plan, chosen, false, {});
  EXPECT_NE(unreserved.error, busy) << "the uninstaller stays busy without a reservation";

  // The updater lists its working folder in the environment's lock while it downloads (a server
  // that never answers holds the download).
  test::ClosedPort server(test::ClosedPort::Kind::silent);
  ReleaseManifest manifest;
  manifest.version = "99.0.0";
  manifest.downloadURL = "https://127.0.0.1:" + std::to_string(server.port()) + "/Vesk.tar.gz";
  manifest.sha256 = std::string(64, '0');
  const auto install = app.updates().checker().dependencies().install;
  {
    std::jthread download([&](std::stop_token stop) {
      try {
        install(manifest, stop);
      } catch (const std::exception&) {
      }
    });
    EXPECT_TRUE(test::waitUntil([&] { return !listedUpdateFolders(temporary, lock).empty(); }))
        << "the updater's working folder is not in the environment's lock";
  }
  EXPECT_TRUE(listedUpdateFolders(temporary, lock).empty()) << "the updater left its folder listed";

  // The cleanup's analysis leaves an update folder the lock lists alone, and says it is busy.
  const fs::path updates = temporary / (std::string(UpdateInstaller::kWorkingPrefix) + Uuid::random().text());
  fs::create_directories(updates);
  struct Removal {
    fs::path path;
    ~Removal() { fs::remove_all(path); }
  } const removal{updates};
  app.cleanup().open();
  CleanupModel* cleanup = app.cleanup().model();
  ASSERT_TRUE(cleanup);
  const auto analysis = [cleanup] {
    EXPECT_TRUE(test::waitUntil([cleanup] { return !cleanup->isBusy(); }));
    cleanup->analyze();
    EXPECT_TRUE(test::waitUntil([cleanup] { return cleanup->phase() == CleanupModel::Phase::ready && cleanup->scan(); }));
    const auto& notices = cleanup->scan() ? cleanup->scan()->notices : std::vector<std::string>{};
    return std::find(notices.begin(), notices.end(), message(CleanupFailure::busy)) != notices.end();
  };
  EXPECT_FALSE(analysis()) << "the analysis calls a folder busy that nothing lists";
  lock.registerUpdateFolder(updates);
  EXPECT_TRUE(analysis()) << "the cleanup does not see the update folder the environment's lock lists";
  lock.unregisterUpdateFolder(updates);
}

}  // namespace
}  // namespace vesk
