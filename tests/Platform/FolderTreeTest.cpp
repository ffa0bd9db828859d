/*
 * Builds a small tree with a hidden folder, a link to an outside folder and a dangling link, then
 * checks what FolderTree reports about it. The walk hands each entry to a callback, whose answer
 * decides whether to go on, pass over the entry's contents or stop. The helper records each entry
 * before asking for that answer, so passed-over entries are recorded as well.
 */
#include "Platform/FolderTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

struct Seen {
  int depth;
  bool directory;
  bool link;
  // Lets the expected and the recorded maps be compared as a whole.
  bool operator==(const Seen&) const = default;
};

// The entries a walk visits, by their path below `root`.
std::map<std::string, Seen> seen(const fs::path& root,
                                 const std::function<FolderTree::Visit(const FolderTree::Entry&)>& decide) {
  std::map<std::string, Seen> found;
  FolderTree::walk(root, [&](const FolderTree::Entry& entry) {
    // The relative path is worked out on the text alone, so a link keeps its own name and is not
    // resolved to its target.
    found[entry.path.lexically_relative(root).string()] = {entry.depth, entry.isDirectory, entry.isSymbolicLink};
    return decide(entry);
  });
  return found;
}

class FolderTreeTest : public ::testing::Test {
 protected:
  test::TempHome home;
  // Both paths are built from home, which therefore has to be declared before them.
  fs::path root = home.root() / "tree";
  fs::path outside = home.root() / "outside";

  void SetUp() override {
    test::writeText(root / "a/b/file", "x");
    test::writeText(root / ".hidden/file", "x");
    test::writeText(outside / "far", "x");
    // If the walk entered this link, linked/far would turn up among the entries.
    fs::create_directory_symlink(outside, root / "linked");
    fs::create_symlink(root / "nowhere", root / "dangling");
  }
};

}  // namespace

TEST_F(FolderTreeTest, EntersRealFoldersOnlyAndTellsTheKindOfEachEntry) {
  const auto everything = seen(root, [](const auto&) { return FolderTree::Visit::next; });
  // A link to a folder counts as a folder but is not entered; a dangling link is no folder and
  // does not end the walk.
  EXPECT_EQ(everything, (std::map<std::string, Seen>{{"a", {0, true, false}},
                                                      {"a/b", {1, true, false}},
                                                      {"a/b/file", {2, false, false}},
                                                      {".hidden", {0, true, false}},
                                                      {".hidden/file", {1, false, false}},
                                                      {"linked", {0, true, true}},
                                                      {"dangling", {0, false, true}}}));

  const auto shallow = seen(root, [](const auto& entry) {
    return entry.path.filename().string().starts_with('.') || entry.depth >= 1 ? FolderTree::Visit::passOver
                                                                                : FolderTree::Visit::next;
  });
  // The five are a, .hidden, linked and dangling at depth 0, and a/b at depth 1. Passing over a/b
  // keeps its file out but not a/b itself.
  EXPECT_EQ(shallow.size(), 5u);
  EXPECT_TRUE(shallow.contains("a/b"));
  EXPECT_FALSE(shallow.contains("a/b/file"));
  EXPECT_FALSE(shallow.contains(".hidden/file"));

  int visited = 0;
  FolderTree::walk(root, [&](const auto&) {
    ++visited;
    return FolderTree::Visit::stop;
  });
  // Stop ends the whole walk, not just the current folder, as the root has four entries.
  EXPECT_EQ(visited, 1);
}

TEST_F(FolderTreeTest, ALinkedStartIsFollowedAndAMissingOneHasNoEntries) {
  const auto entries = FolderTree::entries(root / "linked");
  ASSERT_EQ(entries.size(), 1u);
  // The path goes through the link as the caller named it, not through the outside folder.
  EXPECT_EQ(entries[0].path, root / "linked/far");
  EXPECT_EQ(FolderTree::entries(root).size(), 4u);
  EXPECT_TRUE(FolderTree::entries(root / "missing").empty());
  // A start that is a file gives an empty list, the same as a missing one.
  EXPECT_TRUE(FolderTree::entries(root / "a/b/file").empty());
}
