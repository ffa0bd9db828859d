/*
 * Scans real files in a temporary folder while their cloud status is made up by the test.
 * CloudTree keeps the tree and a table from file name to status, and service() builds a scanner
 * whose metadata function looks names up there. A test writes files, sets their status, scans, and
 * compares counts, bytes and candidates. Sizes, links and file identity thus come from the file
 * system, and only the cloud's answers and the observation time are invented.
 */
#include "Core/Storage/ICloudStorageService.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/FakeTree.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using D = ICloudItemMetadata::DownloadingStatus;

ICloudItemMetadata settled(D status) { return {true, true, false, status, false, false, false}; }

// A cloud folder inside a temporary tree whose files' cloud status the test decides by name.
struct CloudTree {
  test::FakeTree tree;
  std::map<std::string, ICloudItemMetadata> status;  // by file name; absent = no metadata
  // Called in the middle of the metadata lookup, which lets a test alter a file while the scan is
  // handling it.
  std::function<void(const fs::path&)> duringMetadata;

  fs::path root() const { return tree.root() / "Cloud"; }
  ICloudStorageService service() {
    ICloudStorageService service;
    service.rootURL = root();
    service.anchorURL = tree.root();
    service.clock = [] { return SystemClock().monotonic(); };
    service.now = [] { return Clock::Date{std::chrono::seconds(1000)}; };
    // The closure captures this, so the CloudTree has to outlive the service returned here.
    service.metadata = [this](const fs::path& url) -> std::optional<ICloudItemMetadata> {
      if (duringMetadata) duringMetadata(url);
      // The folder plays no part in the lookup, so files of the same name in different folders
      // would share a status.
      auto found = status.find(url.filename().string());
      if (found == status.end()) return std::nullopt;
      return found->second;
    };
    return service;
  }
};

TEST(ICloudStorageService, SortsFilesByWhatTheirCloudStatusProves) {
  CloudTree cloud;
  cloud.tree.write("Cloud/doc.txt", std::string(4096, 'd'));
  cloud.tree.write("Cloud/sub/placeholder", "");
  cloud.tree.write("Cloud/sub/uploading", std::string(100, 'u'));
  cloud.tree.write("Cloud/linked", std::string(100, 'l'));
  // Gives one file two names. Both names get the status current below, yet the file may add to
  // count and bytes only once.
  fs::create_hard_link(cloud.root() / "linked", cloud.root() / "sub/linked-too");
  fs::create_symlink("doc.txt", cloud.root() / "shortcut");
  cloud.status["doc.txt"] = settled(D::current);
  cloud.status["placeholder"] = settled(D::notDownloaded);
  cloud.status["uploading"] = settled(D::current);
  // Must follow the assignment above, which would otherwise reset the flag.
  cloud.status["uploading"].isUploading = true;
  cloud.status["linked"] = cloud.status["linked-too"] = settled(D::current);

  const ICloudStorageSummary summary = cloud.service().scan();
  EXPECT_EQ(summary.status, ICloudStorageStatus::complete);  // the link is ignored, not a gap
  EXPECT_EQ(summary.confirmedLocalCount, 2);
  // The expected size is read back from the file system, since the blocks allocated for 4096 and
  // 100 bytes depend on it. "linked" enters the sum once.
  EXPECT_EQ(summary.confirmedLocalAllocatedBytes,
            test::allocatedBytes(cloud.root() / "doc.txt") + test::allocatedBytes(cloud.root() / "linked"));
  EXPECT_EQ(summary.cloudOnlyCount, 1);
  EXPECT_EQ(summary.unknownCount, 1);
  // The hard-linked file is counted once and offered never.
  ASSERT_EQ(summary.candidates.size(), 1u);
  const ICloudLocalCandidate& candidate = summary.candidates[0];
  EXPECT_EQ(candidate.url, cloud.root() / "doc.txt");
  EXPECT_EQ(candidate.allocatedBytes, test::allocatedBytes(cloud.root() / "doc.txt"));
  ASSERT_TRUE(candidate.snapshot);
  EXPECT_EQ(candidate.snapshot->observedAt, Clock::Date{std::chrono::seconds(1000)});
  // This is the length of the content, unlike allocatedBytes, which counts blocks.
  EXPECT_EQ(candidate.snapshot->stamp.size, 4096);
  EXPECT_EQ(candidate.snapshot->stamp.owner, ::geteuid());
}

TEST(ICloudStorageService, AFileReplacedWhileItsStatusIsReadIsUnknownAndTheSummaryPartial) {
  CloudTree cloud;
  cloud.tree.write("Cloud/draft", std::string(5000, 'a'));
  cloud.status["draft"] = settled(D::current);
  cloud.duringMetadata = [&](const fs::path& url) {
    // The file is removed first so that writing creates a new one instead of changing the old one
    // in place. Name and length stay the same, so neither gives the swap away.
    fs::remove(url);
    test::writeText(url, std::string(5000, 'b'));
  };
  const ICloudStorageSummary summary = cloud.service().scan();
  // One file whose state could not be established is enough to make the whole summary partial.
  EXPECT_EQ(summary.status, ICloudStorageStatus::partial);
  EXPECT_EQ(summary.unknownCount, 1);
  EXPECT_EQ(summary.confirmedLocalCount, 0);
  EXPECT_TRUE(summary.candidates.empty());
}

TEST(ICloudStorageService, TheCandidateListStopsAtItsLimitWhileCountingGoesOn) {
  CloudTree cloud;
  // 150 files are more than the limit of 100, so both the count and the cap can be seen.
  for (int i = 0; i < 150; ++i) {
    const std::string name = "f" + std::to_string(i);
    cloud.tree.write("Cloud/" + name, "x");
    cloud.status[name] = settled(D::current);
  }
  const ICloudStorageSummary summary = cloud.service().scan();
  EXPECT_EQ(summary.confirmedLocalCount, 150);
  // The length of the list is therefore no measure of how many local files exist.
  EXPECT_EQ(summary.candidates.size(), 100u);
}

TEST(ICloudStorageService, MissingRootsZeroBudgetsAndThisSystem) {
  CloudTree cloud;
  // Has to run before the first write, while the Cloud folder does not exist yet.
  EXPECT_EQ(cloud.service().scan().status, ICloudStorageStatus::missing);
  cloud.tree.write("Cloud/a", "x");
  auto limited = cloud.service();
  // With no time to spend, the scan counts nothing and reports partial, so that zero files is not
  // mistaken for an empty folder.
  limited.timeBudget = 0;
  const ICloudStorageSummary summary = limited.scan();
  EXPECT_EQ(summary.status, ICloudStorageStatus::partial);
  EXPECT_EQ(summary.unknownCount + summary.confirmedLocalCount + summary.cloudOnlyCount, 0);
  auto outside = cloud.service();
  // The root exists but does not lie below this anchor, which gives unavailable rather than
  // missing.
  outside.anchorURL = cloud.tree.root() / "Elsewhere";
  EXPECT_EQ(outside.scan().status, ICloudStorageStatus::unavailable);
  // Without the test's paths and closures, the scan finds no cloud folder on this system.
  const ICloudStorageSummary here = ICloudStorageService::live().scan();
  EXPECT_EQ(here.status, ICloudStorageStatus::missing);
  EXPECT_TRUE(here.candidates.empty());
}

}  // namespace
}  // namespace vesk
