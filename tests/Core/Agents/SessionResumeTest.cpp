/*
 * Checks how an agent session is picked up again: the command line that resumes it, and the folder
 * it ran in. The folder is read in two steps, tested apart: folderIn takes the start of a
 * transcript as text and picks the folder out of it, and folderOf finds the transcript below a
 * home by provider and id. Every refusal is a nullopt.
 */
#include "Core/Agents/SessionResume.h"

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

TEST(SessionResume, CommandLinesAsTheToolsTakeThemAndIdsReadAsOptionsRefused) {
  // The executable is passed through as given and only the arguments depend on the provider:
  // Claude takes an option, Codex a subcommand. An id such as --last would be taken by the tool as
  // an option of its own, so it yields no command.
  const struct {
    Provider provider;
    const char* id;
    std::optional<std::vector<std::string>> command;
  } cases[] = {
      {Provider::claude, "1f0e-42", std::vector<std::string>{"/bin/claude", "--resume", "1f0e-42"}},
      {Provider::codex, "0199a1b2-c3d4", std::vector<std::string>{"/bin/claude", "resume", "0199a1b2-c3d4"}},
      {Provider::claude, "-p", std::nullopt},
      {Provider::codex, "--last", std::nullopt},
      {Provider::claude, "a b", std::nullopt},
      {Provider::claude, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ((SessionResume{c.provider, c.id, std::nullopt}.command("/bin/claude")), c.command);
  }
}

TEST(SessionResume, TheFolderIsTheFirstAbsoluteOneTheTranscriptNames) {
  // Claude names the folder at the top level of a line, Codex only in the payload of a
  // session_meta line, so a cwd anywhere else in a Codex transcript is ignored. Unusable lines are
  // passed over without ending the search: the second case gets past broken JSON, a relative path
  // and a number to reach /srv/x.
  const struct {
    Provider provider;
    const char* start;
    std::optional<std::string> folder;
  } cases[] = {
      {Provider::claude, "{\"type\":\"summary\"}\n{\"cwd\":\"/home/u/proj\",\"sessionId\":\"s\"}\n", "/home/u/proj"},
      {Provider::claude, "not json\n{\"cwd\":\"relative\"}\n{\"cwd\":7}\n{\"cwd\":\"/srv/x\"}\n", "/srv/x"},
      {Provider::claude, "{\"cwd\":\"/cut/off", std::nullopt},  // a line cut at the end of the read
      {Provider::codex,
       "{\"type\":\"session_meta\",\"payload\":{\"id\":\"t\",\"cwd\":\"/home/u/app\"}}\n", "/home/u/app"},
      {Provider::codex, "{\"type\":\"event\",\"payload\":{\"cwd\":\"/wrong\"}}\n{\"cwd\":\"/also/wrong\"}\n",
       std::nullopt},
      {Provider::codex, "{\"type\":\"session_meta\",\"payload\":\"x\"}\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(SessionResume::folderIn(c.start, c.provider), c.folder);
  }
}

// The transcripts are found where each agent keeps them; a folder that is gone, a linked
// transcript and another session's file give nothing.
TEST(SessionResume, FindsTheFolderInTheAgentsOwnTranscripts) {
  test::TempHome temp;
  const fs::path home = temp.home();
  const fs::path project = temp.root() / "work/my proj";
  fs::create_directories(project);
  // The path goes into the JSON unescaped, so it must hold no quote or backslash; the space in it
  // is harmless.
  const std::string line = "{\"cwd\":\"" + project.string() + "\"}\n";
  test::writeText(home / ".claude/projects/-work-my-proj/aaa-1.jsonl", line);
  test::writeText(home / ".claude/projects/-gone/bbb-2.jsonl", "{\"cwd\":\"/no/such/folder\"}\n");
  test::writeText(temp.root() / "elsewhere.jsonl", line);
  fs::create_directories(home / ".claude/projects/-linked");
  // The text behind the link names an existing folder, so only the link itself can be the reason
  // for nullopt.
  fs::create_symlink(temp.root() / "elsewhere.jsonl", home / ".claude/projects/-linked/ccc-3.jsonl");
  test::writeText(home / ".codex/sessions/2026/12/17/rollout-2026-12-17T10-00-00-0199-abc.jsonl",
                  "{\"type\":\"session_meta\",\"payload\":{\"id\":\"0199-abc\",\"cwd\":\"" + project.string() +
                      "\"}}\n{\"type\":\"turn\"}\n");

  EXPECT_EQ(SessionResume::folderOf(Provider::claude, "aaa-1", home), project);
  EXPECT_EQ(SessionResume::folderOf(Provider::codex, "0199-abc", home), project);
  // The file name ends in -0199-abc.jsonl, which a plain suffix test would also accept for abc.
  EXPECT_EQ(SessionResume::folderOf(Provider::codex, "abc", home), std::nullopt);  // only a whole id matches
  EXPECT_EQ(SessionResume::folderOf(Provider::claude, "bbb-2", home), std::nullopt);
  EXPECT_EQ(SessionResume::folderOf(Provider::claude, "ccc-3", home), std::nullopt);
  // This id exists only among the Codex transcripts; the provider decides which tree is searched.
  EXPECT_EQ(SessionResume::folderOf(Provider::claude, "0199-abc", home), std::nullopt);
  EXPECT_EQ(SessionResume::folderOf(Provider::claude, "../aaa-1", home), std::nullopt);
}
