/*
 * Checks where agent programs are looked for and when one counts as present. The first test
 * compares pure path lists for a fixed home and search path. The second builds up a temporary home
 * step by step, and its checks depend on what the earlier steps left on disk, so their order
 * matters.
 */
#include "Core/Agents/AgentDetection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// Sets the mode explicitly so that the execute bits are the difference between a usable program
// and a plain file.
void makeFile(const fs::path& path, bool executable) {
  test::writeText(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

}  // namespace

TEST(AgentDetection, CandidateOrder) {
  const fs::path home = "/home/u";
  // Holds a relative entry, a folder from the fixed list, a repeat with a trailing slash and empty
  // entries. Of these, just /opt/node/bin is new, and it comes after the fixed folders.
  const std::string path = "/opt/node/bin:relative:/usr/bin:/opt/node/bin/::";
  EXPECT_EQ(AgentDetection::commandFolders(home, path),
            (std::vector<std::string>{"/home/u/.local/bin", "/usr/local/bin", "/usr/bin", "/opt/node/bin"}));
  EXPECT_EQ(AgentDetection::candidatePaths(Provider::codex, home, ""),
            (std::vector<std::string>{"/home/u/.codex", "/home/u/.local/bin/codex", "/usr/local/bin/codex", "/usr/bin/codex"}));
  EXPECT_EQ(AgentDetection::candidatePaths(Provider::claude, home, "/x")[0], "/home/u/.claude");
  EXPECT_EQ(AgentDetection::candidatePaths(Provider::claude, home, "/x").back(), "/x/claude");
}

TEST(AgentDetection, InstalledAndExecutables) {
  test::TempHome temp;
  const fs::path home = temp.home();
  const std::string bin = (temp.root() / "bin").string();
  const std::string other = (temp.root() / "other").string();
  const std::string search = bin + ":" + other;
  EXPECT_FALSE(AgentDetection::isInstalled(Provider::claude, home, search));
  fs::create_directories(home / ".claude");
  EXPECT_TRUE(AgentDetection::isInstalled(Provider::claude, home, search));
  // The .claude folder is enough to count as installed, but it is no program to run.
  EXPECT_FALSE(AgentDetection::claudeCLIExecutable(home, search));

  // This file comes earlier in the order but can't be executed, so the search must go on to the
  // one in `other`.
  makeFile(home / ".local/bin/claude", false);
  makeFile(other + "/claude", true);
  EXPECT_EQ(AgentDetection::claudeCLIExecutable(home, search), other + "/claude");

  EXPECT_FALSE(AgentDetection::isInstalled(Provider::codex, home, search));
  fs::create_directories(bin);
  fs::create_symlink(temp.root() / "nowhere", bin + "/codex");
  EXPECT_FALSE(AgentDetection::isInstalled(Provider::codex, home, search));  // a dangling link is nothing
  makeFile(other + "/codex", true);
  // Two usable programs now exist, and the one in the home folder wins by order.
  makeFile(home / ".local/bin/codex", true);
  EXPECT_TRUE(AgentDetection::isInstalled(Provider::codex, home, search));
  EXPECT_EQ(AgentDetection::firstExecutable(AgentDetection::codexExecutableCandidates(home, search)),
            (home / ".local/bin/codex").string());
}
