/*
 * Tests that removing a local download is requested only while the file is still what the scan
 * saw, idle and confirmed by the cloud. Fixture holds a temporary tree with one file; scanned()
 * obtains a candidate from a real ICloudStorageService scan, and evict() runs the service with its
 * system access replaced by closures over the fixture's fields. The order is scan, change, evict,
 * since the candidate's snapshot has to predate the change. The replaced eviction only records the
 * path, so the file itself stays.
 */
#include "Core/Storage/ICloudEvictionService.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Core/Storage/ICloudStorageService.h"
#include "tests/support/FakeTree.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Status = ICloudEvictionOutcome::Status;

const std::string kSkipped =
    "The cloud-drive file changed or could not be verified. Analyze again before removing its local download.";
// Ages are measured from here: at 900 s a snapshot still counts, at 901 s it is too old, and at -1
// s it lies in the future and is refused as well.
const Clock::Date kScanTime{std::chrono::seconds(1'000'000)};

// The values are positional, so inserting or reordering fields in ICloudItemMetadata would change
// what they mean without a compile error among the flags.
ICloudItemMetadata confirmed() {
  return {true, true, false, ICloudItemMetadata::DownloadingStatus::current, false, false, false};
}

// A cloud folder with one confirmed local file, scanned once; each case changes one thing.
struct Fixture {
  test::FakeTree tree;
  // Read by evict() only; the scan uses its own confirmed() record.
  ICloudItemMetadata metadata = confirmed();
  // An empty set says that nothing is open. No set at all says that the open files are unknown,
  // which must lead to a skip.
  std::optional<ICloudEvictionService::OpenFiles> open = ICloudEvictionService::OpenFiles{};
  Clock::Date now = kScanTime;
  bool refuse = false;
  std::vector<fs::path> evicted;

  // The file needs allocated blocks, because a current file without them is classified as unknown
  // and would give no candidate.
  Fixture() { tree.write("Cloud/Docs/report.pdf", std::string(20000, 'r')); }
  fs::path file() const { return tree.root() / "Cloud/Docs/report.pdf"; }

  ICloudLocalCandidate scanned() {
    ICloudStorageService scan;
    scan.rootURL = tree.root() / "Cloud";
    scan.anchorURL = tree.root();
    scan.clock = [] { return SystemClock().monotonic(); };
    scan.now = [] { return kScanTime; };
    scan.metadata = [](const fs::path&) { return std::optional<ICloudItemMetadata>(confirmed()); };
    auto summary = scan.scan();
    EXPECT_EQ(summary.candidates.size(), 1u);
    // EXPECT does not stop on failure, so at() is used: with an empty list it throws instead of
    // reading past the end.
    return summary.candidates.at(0);
  }

  ICloudEvictionOutcome evict(const ICloudLocalCandidate& candidate) {
    ICloudEvictionService service;
    service.rootURL = tree.root() / "Cloud";
    service.anchorURL = tree.root();
    // The closures read the fixture's fields when they are called, so whatever a case has changed
    // by then takes effect.
    service.metadata = [this](const fs::path&) { return std::optional<ICloudItemMetadata>(metadata); };
    service.openFiles = [this] { return open; };
    service.evictItem = [this](const fs::path& url) {
      // Throws before the path is recorded, so a refusal leaves evicted empty and is reported as
      // failed, not skipped.
      if (refuse) throw std::runtime_error("refused");
      evicted.push_back(url);
    };
    service.now = [this] { return now; };
    // Hands back the device it is given, so that no case is decided by a device mismatch.
    service.deviceForDirectory = [](const fs::path&, uint64_t device) { return device; };
    return service.evict(candidate);
  }
};

TEST(ICloudEvictionService, OnlyAnUnchangedConfirmedIdleFileIsRequested) {
  struct Case {
    const char* name;
    std::function<void(Fixture&, ICloudLocalCandidate&)> change;
    Status status;
  } cases[] = {
      {"unchanged, 900 s later", [](Fixture& f, ICloudLocalCandidate&) { f.now = kScanTime + 900s; }, Status::requested},
      {"901 s later", [](Fixture& f, ICloudLocalCandidate&) { f.now = kScanTime + 901s; }, Status::skipped},
      {"snapshot from the future", [](Fixture& f, ICloudLocalCandidate&) { f.now = kScanTime - 1s; }, Status::skipped},
      {"no snapshot", [](Fixture&, ICloudLocalCandidate& c) { c.snapshot.reset(); }, Status::skipped},
      {"modified since the scan",
       [](Fixture& f, ICloudLocalCandidate&) { std::ofstream(f.file(), std::ios::app) << "more"; }, Status::skipped},
      {"gained a hard link",
       [](Fixture& f, ICloudLocalCandidate&) { fs::create_hard_link(f.file(), f.tree.root() / "Cloud/other"); },
       Status::skipped},
      {"replaced by a copy",
       [](Fixture& f, ICloudLocalCandidate&) {
         // The copy has the same content and size but is a different file, and the rename puts it
         // under the old path. Comparing path and size would not notice it.
         fs::copy_file(f.file(), f.tree.root() / "copy");
         fs::rename(f.tree.root() / "copy", f.file());
       },
       Status::skipped},
      {"parent folder renamed and recreated",
       [](Fixture& f, ICloudLocalCandidate&) {
         // The new Docs gets a hard link to the original file, so the old path leads to the same
         // file through a different folder. Its link count is now 2 as well, because Old keeps the
         // first name.
         fs::rename(f.tree.root() / "Cloud/Docs", f.tree.root() / "Cloud/Old");
         fs::create_directories(f.tree.root() / "Cloud/Docs");
         fs::create_hard_link(f.tree.root() / "Cloud/Old/report.pdf", f.file());
       },
       Status::skipped},
      {"parent reached through a link",
       [](Fixture& f, ICloudLocalCandidate& c) {
         // The candidate's new path ends at the very same file; only the symbolic link on the way
         // differs.
         fs::create_directory_symlink(f.tree.root() / "Cloud/Docs", f.tree.root() / "Cloud/Via");
         c.url = f.tree.root() / "Cloud/Via/report.pdf";
       },
       Status::skipped},
      {"outside the cloud folder",
       [](Fixture& f, ICloudLocalCandidate& c) { c.url = f.tree.root() / "report.pdf"; }, Status::skipped},
      {"open in an editor",
       [](Fixture& f, ICloudLocalCandidate& c) {
         // Open files are matched by file identity, not by path, so the identity is taken from the
         // snapshot.
         f.open = ICloudEvictionService::OpenFiles{c.snapshot->stamp.identity};
       },
       Status::skipped},
      {"open files unknown", [](Fixture& f, ICloudLocalCandidate&) { f.open.reset(); }, Status::skipped},
      {"conflict state unknown", [](Fixture& f, ICloudLocalCandidate&) { f.metadata.hasUnresolvedConflicts.reset(); },
       Status::skipped},
      {"upload error", [](Fixture& f, ICloudLocalCandidate&) { f.metadata.hasUploadingError = true; }, Status::skipped},
      {"still uploading", [](Fixture& f, ICloudLocalCandidate&) { f.metadata.isUploading = true; }, Status::skipped},
      {"the system refuses", [](Fixture& f, ICloudLocalCandidate&) { f.refuse = true; }, Status::failed},
  };
  for (const auto& c : cases) {
    // A new fixture per case keeps one case's renames and links out of the next.
    Fixture fixture;
    ICloudLocalCandidate candidate = fixture.scanned();
    c.change(fixture, candidate);
    const ICloudEvictionOutcome outcome = fixture.evict(candidate);
    EXPECT_EQ(outcome.status, c.status) << c.name;
    // Looks at the effect besides the status: a skipped file must not have reached evictItem at
    // all.
    EXPECT_EQ(fixture.evicted.size(), c.status == Status::requested ? 1u : 0u) << c.name;
    if (c.status == Status::skipped) {
      // All skips share one text, so the case name is what tells them apart in a failure.
      EXPECT_EQ(outcome.reason, kSkipped) << c.name;
    }
    if (c.status == Status::failed) {
      EXPECT_EQ(outcome.reason, "The system could not remove the local download. The cloud-drive file was not deleted.");
    }
    if (c.status == Status::requested) {
      EXPECT_EQ(outcome.reason,
                "The system accepted the request to remove this local download. Check storage again for the actual space "
                "change.");
    }
  }
}

TEST(ICloudEvictionService, ThisSystemSkipsEveryEviction) {
  Fixture fixture;
  // Only the candidate comes from the fixture; live() uses none of its closures.
  const ICloudEvictionOutcome outcome = ICloudEvictionService::live().evict(fixture.scanned());
  EXPECT_EQ(outcome.status, Status::skipped);
  EXPECT_EQ(outcome.reason, kSkipped);
}

}  // namespace
}  // namespace vesk
