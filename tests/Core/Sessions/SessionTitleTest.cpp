/*
 * Checks how a session's title is found and cleaned up. Codex titles come from an index file in
 * the home folder, looked up by thread id; Claude titles come from a transcript whose path the
 * caller supplies and which must lie inside the projects folder. lookup() joins the steps: it
 * picks the file, reads only its tail, lets the last matching line win and tidies the text.
 */
#include "Core/Sessions/SessionTitle.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

TEST(SessionTitle, Sanitize) {
  const std::string eighty(80, 'x');
  // The limit is 80 characters as a reader sees them, and a longer title keeps 79 plus an
  // ellipsis. An e with a combining accent counts once, so 78 x, that e and z make 80 and stay
  // whole although they take 82 bytes. Each line feed becomes a space and runs of spaces inside
  // are kept. The literals are split after \x81 because a following e would be read as a hex
  // digit.
  const struct {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"  Fix the build \t", "Fix the build"},
      {"one\ntwo \nthree", "one two  three"},
      {" \n \t", std::nullopt},
      {"", std::nullopt},
      {eighty, eighty},
      {eighty + "y", std::string(79, 'x') + "…"},
      {std::string(79, 'x') + "e\xCC\x81" "e\xCC\x81", std::string(79, 'x') + "…"},
      {std::string(78, 'x') + "e\xCC\x81" "z", std::string(78, 'x') + "e\xCC\x81" "z"},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionTitle::sanitize(c.in), c.out) << c.in;
}

TEST(SessionTitle, CodexIndexNewestLineWins) {
  const std::string index =
      "{\"id\":\"t1\",\"thread_name\":\"First\"}\n"
      "garbage\n"
      "{\"id\":\"t2\",\"thread_name\":\"Other\"}\n"
      "{\"id\":\"t1\",\"thread_name\":\"Second\"}\n\n";
  EXPECT_EQ(SessionTitle::codexTitle(index, "t1"), "Second");
  // The newest line decides even when its name is blank or missing: the result is no title, not
  // the older "Second".
  EXPECT_EQ(SessionTitle::codexTitle(index + "{\"id\":\"t1\",\"thread_name\":\"  \"}\n", "t1"), std::nullopt);
  EXPECT_EQ(SessionTitle::codexTitle(index + "{\"id\":\"t1\"}\n", "t1"), std::nullopt);
  EXPECT_EQ(SessionTitle::codexTitle(index, "t3"), std::nullopt);
}

TEST(SessionTitle, TailOfLargeFiles) {
  test::TempHome home;
  const fs::path index = home.home() / ".codex/session_index.jsonl";
  std::string text = "{\"id\":\"old\",\"thread_name\":\"Far back\"}\n";
  // The filler alone is as long as the tail, so the first line is pushed out of reach and "old" is
  // not found, although the file still holds it.
  text += std::string(SessionTitle::kTailBytes, ' ') + "\n{\"id\":\"new\",\"thread_name\":\"Recent\"}\n";
  test::writeText(index, text);
  EXPECT_EQ(SessionTitle::readTail(index)->size(), SessionTitle::kTailBytes);
  EXPECT_EQ(SessionTitle::lookup(Provider::codex, "new", std::nullopt, home.home()), "Recent");
  EXPECT_EQ(SessionTitle::lookup(Provider::codex, "old", std::nullopt, home.home()), std::nullopt);
  EXPECT_FALSE(SessionTitle::readTail(home.home() / "missing"));
}

TEST(SessionTitle, ClaudeTranscriptMustLieInsideProjects) {
  test::TempHome home;
  const fs::path projects = home.home() / ".claude/projects";
  // The later title wins over "Old", and the line after it without a title is passed over. The
  // line feed inside the name comes out as a space.
  const std::string transcript =
      "{\"type\":\"custom-title\",\"customTitle\":\"Old\"}\n{\"type\":\"custom-title\",\"customTitle\":\"Named\\nsession\"}\n"
      "{\"type\":\"user\"}\n";
  // Every place gets the same transcript, so a refusal can only come from the path.
  test::writeText(projects / "p/s.jsonl", transcript);
  test::writeText(projects / "p/s.json", transcript);
  // Begins with the same characters as the projects folder, so comparing the paths as plain
  // strings would let it in.
  test::writeText(home.home() / ".claude/projects-evil/s.jsonl", transcript);
  test::writeText(home.home() / "elsewhere/s.jsonl", transcript);
  fs::create_directories(home.home() / "links");
  // The target of a link counts, not its location: a link from outside into projects is accepted,
  // one inside that leads out is refused.
  fs::create_directory_symlink(projects / "p", home.home() / "links/inside");
  fs::create_directory_symlink(home.home() / "elsewhere", projects / "outside");

  const struct {
    fs::path path;
    bool allowed;
  } cases[] = {
      {projects / "p/s.jsonl", true},
      {home.home() / "links/inside/s.jsonl", true},
      {projects / "p/../p/./s.jsonl", true},
      {projects / "p/s.json", false},
      {home.home() / ".claude/projects-evil/s.jsonl", false},
      {projects / "outside/s.jsonl", false},
      {projects / "../../elsewhere/s.jsonl", false},
      {projects, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionTitle::allowedClaudeTranscript(c.path.string(), home.home()).has_value(), c.allowed) << c.path;
    EXPECT_EQ(SessionTitle::lookup(Provider::claude, "s", c.path.string(), home.home()),
              c.allowed ? std::optional<std::string>("Named session") : std::nullopt)
        << c.path;
  }
  EXPECT_EQ(SessionTitle::lookup(Provider::claude, "s", std::nullopt, home.home()), std::nullopt);
}

TEST(SessionTitle, TitleLinesCutByReadPiecesAreFound) {
  test::TempHome home;
  const fs::path transcript = home.home() / ".claude/projects/p/s.jsonl";
  const std::string title = "{\"type\":\"custom-title\",\"customTitle\":\"Across\"}";
  // The file is read in 64 KiB pieces: put the title line's start just before, at and after piece boundaries.
  for (std::size_t filler : {65536u - 20, 65536u - 1, 65536u, 131072u - 5}) {
    SCOPED_TRACE(filler);
    // The line feed is part of the count, so the title line starts at byte offset "filler". With
    // 65536 - 20, its first 20 bytes lie before the boundary.
    const std::string padding = std::string(filler - 1, 'x') + "\n";
    test::writeText(transcript, padding + title + "\n{\"type\":\"user\"}");
    EXPECT_EQ(SessionTitle::lookup(Provider::claude, "s", transcript.string(), home.home()), "Across");
    // A last line without a line feed counts as well.
    test::writeText(transcript, padding + "{\"type\":\"custom-title\",\"customTitle\":\"Old\"}\n" + title);
    EXPECT_EQ(SessionTitle::lookup(Provider::claude, "s", transcript.string(), home.home()), "Across");
    // 43 is the length of the line titled "Old" and 1 is its line feed. The sum is the whole file,
    // so the tail has cut nothing off.
    EXPECT_EQ(SessionTitle::readTail(transcript)->size(), padding.size() + 43 + 1 + title.size());
  }
}
