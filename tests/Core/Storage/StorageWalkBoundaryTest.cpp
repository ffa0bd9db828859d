#include "Core/Storage/StorageWalkBoundary.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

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

}  // namespace
}  // namespace vesk
