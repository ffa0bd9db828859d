/*
 * Installs updates into a temporary prefix, with downloads answered by a fake transport, and
 * checks which version is in place afterwards. The fixture lays out version 1.0, serves an archive
 * of 2.0 and puts its digest in the manifest; run() builds an installer from the fixture's fields
 * and turns its exceptions into a comparable Outcome. Tests change a field or the served archive
 * before run(), since the installer takes its dependencies when it is built. After a failure they
 * look for the old version intact, no relaunch and an empty temporary folder.
 */
#include <gtest/gtest.h>

#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Core/Cleanup/MoveLock.h"
#include "Core/Updates/UpdateError.h"
#include "Core/Updates/UpdateInstaller.h"
#include "Core/Updates/UpdateVerifier.h"
#include "Platform/StringTable.h"
#include "Platform/Updates/InstallFolderPlacement.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/FakeTrash.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdateArchives.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using InstallKind = UpdateInstaller::InstallError::Kind;
using UpdateKind = UpdateError::Kind;

// Serves both as the manifest's address and as the key under which the fake transport finds its
// answer, so the two cannot drift apart.
constexpr const char* kURL = "https://downloads.example.test/Vesk-2.0.tar.gz";

// A failure as the checker would show it: which error, or none for success.
struct Outcome {
  // At most one of the two is set; with both empty the installation succeeded, which is why tests
  // compare with Outcome{}.
  std::optional<InstallKind> install;
  std::optional<UpdateKind> update;
  // Compares both fields, so the right number from the wrong family of errors does not pass.
  bool operator==(const Outcome&) const = default;
};

// Gives the enumerator's number, since there is no name to print; look it up in the order of the
// enum's declaration.
std::string describe(const Outcome& o) {
  if (o.install) return "install error " + std::to_string(static_cast<int>(*o.install));
  if (o.update) return "update error " + std::to_string(static_cast<int>(*o.update));
  return "success";
}

// The members are public because the lambdas in the case tables reach them through a reference to
// this class, which protected access would not allow from a test's derived class.
class UpdateInstallerTest : public ::testing::Test {
 public:
  // Kept apart from reset() so that tests running several cases can start each one afresh.
  void SetUp() override { reset(); }

  // Version 1.0 installed, 2.0 served, nothing recorded.
  void reset() {
    // Takes the .vesk-update folder beside the install folder with it, so no staged or previous
    // version reaches the next case.
    fs::remove_all(lib);
    fs::create_directories(temporary);
    test::writeInstall(installFolder, "1.0");
    // Also sets the manifest's digest again, undoing a case that changed it. The manifest's
    // version, relaunchFails and the Downloads folder are not reset.
    serve(test::installEntries("2.0"));
    relaunches.clear();
    revealed.clear();
    // Replaces a faulty placement left by the previous case. A test that wants its own must set it
    // after reset().
    placement = InstallFolderPlacement::forThisMachine();
  }

  // Serves an archive of these entries at kURL, the manifest naming its digest.
  void serve(const std::vector<test::ArchiveEntry>& entries) {
    const auto file = home.root() / "served.tar.gz";
    test::writeArchive(file, entries);
    serveFile(file);
  }
  // Takes any file, archive or not. The digest is computed from the very bytes served, so the
  // checksum passes and a later step has to find the fault.
  void serveFile(const fs::path& file) {
    transport->on(kURL, {200, test::readText(file), std::nullopt});
    manifest.sha256 = UpdateVerifier::sha256(file);
  }

  // Without a folder the installer has nowhere to install to. The lambdas hold a pointer to the
  // fixture, so an installer must not outlive it.
  UpdateInstaller installer(std::optional<fs::path> folder) {
    UpdateInstaller::Dependencies deps;
    deps.transport = transport;
    deps.moveLock = moveLock;
    deps.installFolder = std::move(folder);
    deps.temporaryFolder = temporary;
    deps.downloadsFolder = [this] { return downloads; };
    deps.reveal = [this](const fs::path& file) { revealed.push_back(file); };
    deps.relaunch = [this](pid_t pid, const fs::path& program) {
      // Recorded before the throw, so a failing relaunch still shows up as attempted.
      relaunches.emplace_back(pid, program);
      if (relaunchFails) throw std::runtime_error("no shell");
    };
    // Bounds how long a program from the archive may run while its version is being checked.
    deps.programTimeLimit = std::chrono::seconds(10);
    deps.placement = placement;
    return UpdateInstaller(std::move(deps));
  }

  // Folds only the two error types of the updater into an Outcome. Others, such as
  // std::system_error, pass through to the test, which may expect them.
  Outcome run(std::optional<fs::path> folder) {
    try {
      installer(std::move(folder)).install(manifest);
      return {};
    } catch (const UpdateInstaller::InstallError& error) {
      return {error.kind(), std::nullopt};
    } catch (const UpdateError& error) {
      return {std::nullopt, error.kind()};
    }
  }
  Outcome run() { return run(installFolder); }

  // Reads the version from the installed tree itself, so it shows what is really in place.
  std::string installedVersion() const { return test::readText(installFolder / "share/vesk/version"); }
  // Each run is expected to remove what it created there, whether it succeeded or not.
  bool workingFoldersLeft() const { return !fs::is_empty(temporary); }

  // Must stay the first member: the paths below are derived from it as they are initialised, and
  // it is destroyed after the others.
  test::TempHome home;
  const fs::path temporary = home.root() / "tmp";
  const fs::path lib = home.root() / "prefix/lib";
  const fs::path installFolder = lib / "vesk";
  const fs::path downloads = home.root() / "home/Downloads";
  // Shared with each installer, so requests can be inspected and downloads held or released while
  // a run is in progress.
  std::shared_ptr<test::FakeHTTPTransport> transport = std::make_shared<test::FakeHTTPTransport>();
  // Shared as well, which lets a test ask about the working folder while an installation is using
  // it.
  std::shared_ptr<MoveLock> moveLock = std::make_shared<MoveLock>();
  std::shared_ptr<const UpdatePlacement> placement = InstallFolderPlacement::forThisMachine();
  // The digest is empty only until SetUp serves the first archive.
  ReleaseManifest manifest{"2.0", 200, 0, {}, kURL, "", std::nullopt};
  std::vector<fs::path> revealed;
  std::vector<std::pair<pid_t, fs::path>> relaunches;
  bool relaunchFails = false;
};

// Covers a whole successful update. The old and the new tree trade places, so afterwards
// .vesk-update holds version 1.0 instead of the staged copy.
TEST_F(UpdateInstallerTest, ReplacesTheInstallFolderInOneStepAndStartsTheRelaunch) {
  fs::create_directories(lib / ".vesk-update/leftover");  // from an earlier attempt
  // The working folder is private; the install folder keeps what its installer gave it.
  fs::permissions(installFolder, fs::perms(0755));
  // Nothing below makes sense after a failed installation, so the test stops here in that case.
  ASSERT_EQ(run(), Outcome{});
  EXPECT_EQ(installedVersion(), "2.0");
  EXPECT_EQ(fs::status(installFolder).permissions(), fs::perms(0755));
  EXPECT_EQ(test::readText(lib / ".vesk-update/share/vesk/version"), "1.0");  // the old one, for the Trash
  EXPECT_FALSE(fs::exists(lib / ".vesk-update/leftover"));
  ASSERT_EQ(relaunches.size(), 1u);
  // The relaunch gets the pid of the running process and the program's final path, not a path in
  // the staging or working folder.
  EXPECT_EQ(relaunches[0], (std::pair<pid_t, fs::path>{getpid(), installFolder / "bin/vesk"}));
  EXPECT_FALSE(workingFoldersLeft());

  const auto request = transport->requests().at(0);
  EXPECT_EQ(request.url, kURL);
  // Redirects have to be allowed, and the timeout is held to a quarter of an hour at most.
  EXPECT_TRUE(request.followRedirects);
  EXPECT_LE(request.timeout, std::chrono::minutes(15));
}

// The cases follow the steps of an update: download, checksum, unpacking, completeness of the
// tree, and finally running the program. Each fault passes the earlier steps, so the expected kind
// shows which step caught it.
TEST_F(UpdateInstallerTest, EveryFailureLeavesTheRunningVersionAndNoWorkingFolder) {
  struct Case {
    const char* name;
    std::function<void(UpdateInstallerTest&)> arrange;
    Outcome expected;
  };
  // Returns the entries of a good archive less one. The path must match exactly, with its leading
  // ./, or nothing is removed and the case would install.
  auto without = [](const char* path) {
    auto entries = test::installEntries("2.0");
    std::erase_if(entries, [path](const auto& e) { return e.path == path; });
    return entries;
  };
  // A link leading out of the tree and a file that is no archive share one kind, since both fail
  // while unpacking. A wrong version and a program that cannot run share another.
  const Case cases[] = {
      {"download answered 404", [](auto& t) { t.transport->on(kURL, {404, "gone", std::nullopt}); },
       {InstallKind::downloadFailed, std::nullopt}},
      {"tampered archive", [](auto& t) { t.manifest.sha256 = std::string(64, '0'); },
       {std::nullopt, UpdateKind::checksumMismatch}},
      {"link out of the tree",
       [](auto& t) {
         // Starts from complete entries, so the added link is the only thing wrong with the
         // archive.
         auto entries = test::installEntries("2.0");
         entries.push_back({"./share/escape", AE_IFLNK, "", "../../../../outside"});
         t.serve(entries);
       },
       {InstallKind::mountFailed, std::nullopt}},
      {"not an archive",
       [](auto& t) {
         test::writeText(t.home.root() / "plain.txt", "plain text");
         t.serveFile(t.home.root() / "plain.txt");
       },
       {InstallKind::mountFailed, std::nullopt}},
      {"no widget host in the archive", [&](auto& t) { t.serve(without("./bin/vesk-widgets")); },
       {InstallKind::appMissing, std::nullopt}},
      {"a program of another version",
       [](auto& t) {
         auto entries = test::installEntries("2.0");
         // Replaces the entry by position, so this depends on the order in which installEntries
         // lists the programs. The program runs but answers 1.9 where the manifest says 2.0.
         entries[2].content = test::programText("echo 'vesk 1.9'");
         t.serve(entries);
       },
       {InstallKind::checkFailed, std::nullopt}},
      {"a program that cannot run",
       [](auto& t) {
         auto entries = test::installEntries("2.0");
         // Mode 0644 has no execute bit: the file is there, so the tree is complete, but starting
         // it fails.
         entries[3].permissions = 0644;
         t.serve(entries);
       },
       {InstallKind::checkFailed, std::nullopt}},
  };
  for (const auto& c : cases) {
    // Repeats what SetUp did before the first case, and for later ones removes the traces of the
    // case before.
    reset();
    c.arrange(*this);
    const Outcome outcome = run();
    EXPECT_EQ(outcome, c.expected) << c.name << ": " << describe(outcome);
    EXPECT_EQ(installedVersion(), "1.0") << c.name;
    EXPECT_FALSE(workingFoldersLeft()) << c.name;
    EXPECT_TRUE(relaunches.empty()) << c.name;
    // The escaping link's target must not have appeared in the temporary home.
    EXPECT_FALSE(fs::exists(home.root() / "outside")) << c.name;
  }
}

// A download not answered with 200 says so, with the status, in the user's language.
TEST_F(UpdateInstallerTest, ADownloadNotAnsweredWith200SaysHowItWasAnswered) {
  transport->on(kURL, {503, "busy", std::nullopt});
  // The English text with its placeholder is the key under which the translation is looked up, so
  // it must match the installer's own text exactly.
  const std::string format = "The update couldn't be downloaded: the server answered HTTP %lld.";
  // The first round sets no translation and expects the English text; the second expects the
  // German one with 503 filled in for the placeholder.
  for (const auto& [translation, expected] :
       {std::pair<std::string, std::string>{"", "The update couldn't be downloaded: the server answered HTTP 503."},
        {"Das Update konnte nicht geladen werden (HTTP %lld).", "Das Update konnte nicht geladen werden (HTTP 503)."}}) {
    if (!translation.empty()) StringTable::shared().set(format, translation);
    try {
      installer(installFolder).install(manifest);
      // Reached only if install() did not throw, which would otherwise go unnoticed because the
      // checks are in the handler.
      ADD_FAILURE() << "installed";
    } catch (const UpdateInstaller::InstallError& error) {
      EXPECT_EQ(error.kind(), InstallKind::downloadFailed);
      EXPECT_EQ(error.status(), 503);
      EXPECT_EQ(error.message(), expected);
      // what() stays English in both rounds, while message() follows the translation.
      EXPECT_STREQ(error.what(), "The update couldn't be downloaded: the server answered HTTP 503.");
    }
  }
  // The table is shared by the whole process, so a translation left in it would change the texts
  // other tests see.
  StringTable::shared().clear();
  EXPECT_EQ(installedVersion(), "1.0");
}

// Every entry below `folder` with what it holds: a file's bytes and mode, a link's target.
std::map<std::string, std::string> tree(const fs::path& folder) {
  // Sorted by key, so two trees compare equal regardless of the order in which their folders are
  // read.
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // Looks at the entry itself instead of following a link.
    const auto status = it->symlink_status();
    auto& held = entries[fs::relative(it->path(), folder).string()];
    if (fs::is_symlink(status)) held = "-> " + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(status)) held = test::readText(it->path());
    // Added for folders too, which hold nothing else, so a change of permissions alone makes two
    // trees differ.
    held += " mode " + std::to_string(static_cast<int>(status.permissions()));
  }
  return entries;
}

// The machine's placement with one step going wrong, the exchanges counted.
class FaultyPlacement final : public UpdatePlacement {
 public:
  // The first fault spoils the staged copy before the exchange, the second strikes only after it.
  enum class Fault { incompleteCopy, installedCheckFails };
  FaultyPlacement(Fault fault, fs::path installFolder) : fault_(fault), installFolder_(std::move(installFolder)) {}

  std::optional<InstallTree::Problem> checkFiles(const fs::path& tree) const override { return real_.checkFiles(tree); }
  std::optional<InstallTree::Problem> check(const fs::path& tree, std::string_view version,
                                            std::chrono::milliseconds limit, std::stop_token stop) const override {
    // Compares the path, so the checks made elsewhere still go to the real placement and pass;
    // only the exchanged install folder is reported as broken.
    if (fault_ == Fault::installedCheckFails && tree == installFolder_) return InstallTree::Problem::programBroken;
    return real_.check(tree, version, limit, stop);
  }
  void stage(const fs::path& unpacked, const fs::path& staged, const fs::path& installFolder) const override {
    // The real copy is made first and then robbed of one file, so the result looks like a copy
    // that broke off.
    real_.stage(unpacked, staged, installFolder);
    if (fault_ == Fault::incompleteCopy) fs::remove(staged / "bin/vesk-hook");
  }
  void exchange(const fs::path& installFolder, const fs::path& staged) const override {
    // Counted before the real exchange, so an exchange that throws is counted too.
    ++exchanges;
    real_.exchange(installFolder, staged);
  }
  // Mutable because exchange() is const in the interface, yet the test needs the count.
  mutable int exchanges = 0;

 private:
  Fault fault_;
  fs::path installFolder_;
  InstallFolderPlacement real_;
};

// A copy that is not whole, or an install folder that does not run as the new version once
// exchanged, keep the running version: whole, as it was, with its own outcome and no relaunch.
TEST_F(UpdateInstallerTest, ANewVersionThatFailsItsCheckLeavesTheOldOneWhole) {
  using Fault = FaultyPlacement::Fault;
  struct Case {
    const char* name;
    Fault fault;
    // Zero when the fault is found before the exchange. Two when it is found after it: one
    // exchange brings the new version in, the other takes it out again.
    int exchanges;  // the one after the check undone again
  };
  const Case cases[] = {
      {"incomplete copy", Fault::incompleteCopy, 0},
      {"check after the exchange", Fault::installedCheckFails, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    // The link and the mode set here go beyond the plain install, so a rollback that rebuilt the
    // folder instead of swapping it back could be noticed.
    fs::create_symlink("version", installFolder / "share/vesk/current");
    fs::permissions(installFolder, fs::perms(0755));
    const auto before = tree(installFolder);
    // The typed pointer is kept to read the count later. It has to be installed after reset(),
    // which would put the real placement back.
    auto faulty = std::make_shared<FaultyPlacement>(c.fault, installFolder);
    placement = faulty;
    EXPECT_EQ(run(), (Outcome{InstallKind::checkFailed, std::nullopt}));
    EXPECT_EQ(faulty->exchanges, c.exchanges);
    EXPECT_EQ(tree(installFolder), before);
    EXPECT_EQ(fs::status(installFolder).permissions(), fs::perms(0755));
    // Both cases end with the new version in the staging folder: it either never left it or was
    // exchanged back into it.
    EXPECT_EQ(test::readText(lib / ".vesk-update/share/vesk/version"), "2.0");  // removed by the next attempt
    EXPECT_TRUE(relaunches.empty());
    EXPECT_FALSE(workingFoldersLeft());
  }
  EXPECT_EQ(UpdateInstaller::InstallError(InstallKind::checkFailed).message(),
            "The new version didn't pass its check, so the current version was kept.");
}

TEST_F(UpdateInstallerTest, AnUpperCaseDigestMatches) {
  // Only the letters of the hexadecimal digest change; the comparison has to ignore their case.
  std::transform(manifest.sha256.begin(), manifest.sha256.end(), manifest.sha256.begin(), ::toupper);
  EXPECT_EQ(run(), Outcome{});
  EXPECT_EQ(installedVersion(), "2.0");
}

TEST_F(UpdateInstallerTest, TheWorkingFolderIsListedWithTheCleanupEngineWhileItIsUsed) {
  // Must come before the thread starts, or the download could be finished before the test looks at
  // the folder.
  transport->hold();
  std::optional<fs::path> listed;
  // Runs the installation beside the test, which needs to look at the folder while the download is
  // held.
  std::jthread worker([&] { run(); });
  // However the test leaves, the download goes on and the run ends before the fixture goes.
  struct Finish {
    test::FakeHTTPTransport& transport;
    std::jthread& worker;
    // Destroyed before the thread object, as it is declared after it. The jthread would join by
    // itself, but without the release it would wait for a download that is still held. On the
    // normal path the thread is already joined, so only the release is repeated.
    ~Finish() {
      transport.release();
      if (worker.joinable()) worker.join();
    }
  } finish{*transport, worker};
  ASSERT_TRUE(transport->waitUntilWaiting(1)) << "the download never started";
  for (const auto& entry : fs::directory_iterator(temporary)) listed = entry.path();
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->filename().string().starts_with("vesk-update-"));
  // Asked with links resolved. canonical() needs an existing path, so the question after the run
  // uses the path as it was listed.
  EXPECT_TRUE(moveLock->isUpdateFolder(fs::canonical(*listed)));
  transport->release();
  // The run has to be over before the folder's removal can be checked.
  worker.join();
  EXPECT_FALSE(moveLock->isUpdateFolder(*listed));
  EXPECT_FALSE(fs::exists(*listed));
}

// Reports notWritable even though the archive was saved, since nothing was installed. The file is
// also shown to the user.
TEST_F(UpdateInstallerTest, WithoutAWritableInstallFolderTheArchiveIsSavedInDownloads) {
  // An earlier file of the same name has to be replaced; the digest below shows that the new bytes
  // are in place.
  test::writeText(downloads / "Vesk-2.0.tar.gz", "an earlier download");
  EXPECT_EQ(run(std::nullopt), (Outcome{InstallKind::notWritable, std::nullopt}));
  EXPECT_EQ(UpdateVerifier::sha256(downloads / "Vesk-2.0.tar.gz"), manifest.sha256);
  EXPECT_EQ(revealed, std::vector<fs::path>{downloads / "Vesk-2.0.tar.gz"});
  EXPECT_EQ(installedVersion(), "1.0");
  EXPECT_FALSE(workingFoldersLeft());

  // A version that is not a plain file name writes nothing; a folder in the way stays.
  for (const char* version : {"../../x", ".hidden", "-rf", "a/b", ""}) {
    // The version becomes part of the file name in Downloads, so path separators, a leading dot or
    // dash and an empty version are refused as malformed.
    manifest.version = version;
    EXPECT_EQ(run(std::nullopt), (Outcome{std::nullopt, UpdateKind::malformed})) << version;
  }
  EXPECT_EQ(fs::directory_iterator(downloads)->path().filename(), "Vesk-2.0.tar.gz");
  manifest.version = "3.0";
  // A folder that is not empty stands where the file should go. It must be kept, so saving has to
  // fail.
  fs::create_directories(downloads / "Vesk-3.0.tar.gz/keep");
  // run() does not catch this type, so the failure arrives here as thrown.
  EXPECT_THROW(run(std::nullopt), std::system_error);
  EXPECT_TRUE(fs::exists(downloads / "Vesk-3.0.tar.gz/keep"));
  EXPECT_FALSE(workingFoldersLeft());
}

TEST_F(UpdateInstallerTest, AFailedRelaunchStillInstalls) {
  // The relaunch comes after the exchange. When it throws, the new version is already in place and
  // the run still counts as a success.
  relaunchFails = true;
  EXPECT_EQ(run(), Outcome{});
  EXPECT_EQ(installedVersion(), "2.0");
}

TEST_F(UpdateInstallerTest, ThePreviousVersionGoesToTheTrashOnceTheNewOneRuns) {
  // Leaves version 1.0 in the previous folder, which is what there is to retire.
  ASSERT_EQ(run(), Outcome{});
  test::FakeTrash trash(home.root() / "Trash");
  EXPECT_TRUE(UpdateInstaller::retirePrevious(installFolder, trash));
  ASSERT_EQ(trash.moved.size(), 1u);
  // The Trash is given the previous folder as the original place, not the install folder, which
  // must keep version 2.0.
  EXPECT_EQ(trash.moved[0].original, UpdateInstaller::previousFolder(installFolder));
  EXPECT_EQ(test::readText(trash.moved[0].trashed / "share/vesk/version"), "1.0");
  EXPECT_EQ(installedVersion(), "2.0");
  // Calling it again does no harm: with the previous folder gone it returns false and moves
  // nothing.
  EXPECT_FALSE(UpdateInstaller::retirePrevious(installFolder, trash)) << "nothing left to retire";
  EXPECT_EQ(trash.moved.size(), 1u);
}

}  // namespace
}  // namespace vesk
