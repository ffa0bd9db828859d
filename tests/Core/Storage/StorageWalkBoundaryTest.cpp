#include "Core/Storage/StorageWalkBoundary.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Storage/StorageMeasurementWorker.h"
#include "tests/support/FakeTree.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using StorageWalkBoundary::Entry;
using StorageWalkBoundary::Root;

TEST(StorageWalkBoundary, LeavesOutWhatLiesBeyondTheMeasuredFoldersMount) {
  const std::vector<std::uint64_t> open = {100, 120, 130};  // the measured folder and two below it
  struct Case {
    const char* name;
    Entry entry;
    Root root;
    bool crosses;
  } const cases[] = {
      {"a folder on the same mount", {5, 140, 31, true}, {5, 31}, false},
      {"a file on the same mount", {5, 100, 31, false}, {5, 31}, false},
      {"another device", {6, 140, 31, true}, {5, 31}, true},
      {"a bind mount: same device, another mount", {5, 140, 32, true}, {5, 31}, true},
      {"a file bound in place", {5, 150, 32, false}, {5, 31}, true},
      {"the measured folder bound inside itself", {5, 100, 32, true}, {5, 31}, true},
      {"its own ancestor without mount ids", {5, 120, std::nullopt, true}, {5, std::nullopt}, true},
      {"its own ancestor, the root's mount id unknown", {5, 100, 32, true}, {5, std::nullopt}, true},
      {"a new folder without mount ids", {5, 140, std::nullopt, true}, {5, std::nullopt}, false},
      {"a file sharing an open folder's number cannot be one", {5, 120, std::nullopt, false}, {5, std::nullopt}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(StorageWalkBoundary::crossesMount(c.entry, c.root, open), c.crosses) << c.name;
}

// `source` bound onto `target` (mount --bind) in a mount namespace of this thread's own, so no
// other program sees it, and unmounted when the object ends, however the test ends. `refusal`
// says why not where mounting is not permitted.
class BindMount {
 public:
  BindMount(const fs::path& source, const fs::path& target) {
    if (::geteuid() != 0) {
      refusal_ = "mounting needs root";
      return;
    }
    const auto step = [this](const char* what, int result) {
      if (result != 0) refusal_ = std::string(what) + ": " + std::strerror(errno);
      return result == 0;
    };
    if (step("a mount namespace of its own", ::unshare(CLONE_NEWNS)) &&
        step("private mounts", ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) &&
        step("mount --bind", ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr)))
      mounted_ = target;
  }
  ~BindMount() {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  const std::string& refusal() const { return refusal_; }

 private:
  fs::path mounted_;
  std::string refusal_;
};

// `folder` measured to the end of its walk, on a clock that stands still.
StorageOverviewRow measured(const fs::path& folder, const fs::path& anchor) {
  StorageMeasurementWorker worker([] { return Clock::Instant(1'000'000'000); }, StorageMeasurementWorker::Limits{});
  auto update = worker.begin("s", {"folder", "Folder", folder, anchor}, Clock::Date{}, {});
  while (!update.result) update = worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {});
  return *update.result;
}

// A bind mount of a folder of the same file system keeps its device: the walk must still see the
// mount point and leave it out, or it counts what it shows a second time.
TEST(StorageMeasurementWorker, AFolderBoundInsideTheMeasuredOneIsLeftOutAsAMount) {
  struct Case {
    const char* name;
    const char* source;  // bound onto b/mount
  } const cases[] = {
      {"the measured folder bound inside itself", "b"},
      {"a subfolder bound beside itself", "b/sub"},
  };
  for (const auto& c : cases) {
    test::FakeTree tree;
    for (int i = 0; i < 3; ++i) tree.write("b/sub/f" + std::to_string(i), std::string(5000, 'x'));
    fs::create_directories(tree.root() / "b/mount");
    const auto unmounted = measured(tree.root() / "b", tree.root());
    ASSERT_EQ(unmounted.status, StorageOverviewStatus::complete) << c.name;
    const auto mountPointBytes = test::allocatedBytes(tree.root() / "b/mount");

    const BindMount mount(tree.root() / c.source, tree.root() / "b/mount");
    if (!mount.refusal().empty()) GTEST_SKIP() << "cannot mount here: " << mount.refusal();
    ASSERT_TRUE(fs::exists(tree.root() / "b/mount/sub/f0") || fs::exists(tree.root() / "b/mount/f0")) << c.name;
    const auto row = measured(tree.root() / "b", tree.root());
    EXPECT_EQ(row.status, StorageOverviewStatus::partial) << c.name;
    EXPECT_EQ(row.partialReasons, StorageOverviewPartialReasons{StorageOverviewPartialReason::excludedLinkOrMount})
        << c.name;
    // The mount point is an entry, as any left-out entry is; nothing it shows is counted.
    EXPECT_EQ(row.entryCount, unmounted.entryCount) << c.name;
    EXPECT_EQ(row.allocatedBytes, unmounted.allocatedBytes - mountPointBytes) << c.name;
  }
}

}  // namespace
}  // namespace vesk
