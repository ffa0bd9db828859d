/*
 * Checks how a "statusLine" entry is replaced by the program's own command and later given back,
 * and how the replaced entry is kept on disk in between. The StatusLineConfig cases work on JSON
 * values passed in and returned, while the StatusLineChain case writes a real file and so creates
 * a TempHome first. A foreign entry that installing displaces comes back as previous, has the form
 * that StatusLineChain::save takes, and is what removing puts back.
 */
#include <gtest/gtest.h>

#include "Core/Sessions/StatusLineChain.h"
#include "Core/Sessions/StatusLineConfig.h"
#include "Platform/Paths.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using json = nlohmann::json;

namespace {
const std::string kCommand = "'/opt/Vesk/vesk-hook' statusline";
}

TEST(StatusLineConfig, Installing) {
  auto fresh = StatusLineConfig::installing(json{{"a", 1}}, kCommand);
  EXPECT_EQ(fresh.settings, (json{{"a", 1}, {"statusLine", {{"type", "command"}, {"command", kCommand}}}}));
  EXPECT_FALSE(fresh.previous);

  const json foreign = {{"type", "command"}, {"command", "x"}, {"note", 0}};
  auto over = StatusLineConfig::installing(json{{"statusLine", foreign}}, kCommand);
  EXPECT_EQ(over.settings["statusLine"], (json{{"type", "command"}, {"command", kCommand}, {"note", 0}}));
  EXPECT_EQ(over.previous, foreign);

  // An own entry is recognised even though its path differs from kCommand. It is rebuilt from
  // nothing, so "note" goes, whereas a foreign entry keeps its extra keys. Nothing is reported as
  // previous, or the command would end up chained to itself.
  const json own = {{"type", "command"}, {"command", "'/old/vesk-hook' statusline"}, {"note", 0}};
  auto again = StatusLineConfig::installing(json{{"statusLine", own}}, kCommand);
  EXPECT_EQ(again.settings["statusLine"], (json{{"type", "command"}, {"command", kCommand}}));
  EXPECT_FALSE(again.previous);

  // A value that is not an object is overwritten and cannot be restored later.
  auto overText = StatusLineConfig::installing(json{{"statusLine", "text"}}, kCommand);
  EXPECT_EQ(overText.settings["statusLine"]["command"], kCommand);
  EXPECT_FALSE(overText.previous);
}

TEST(StatusLineConfig, RemovingAndOwnership) {
  const json foreign = {{"type", "command"}, {"command", "x"}};
  const json withForeign = {{"statusLine", foreign}, {"b", 2}};
  // A foreign entry stays as it is, even when a previous one is supplied.
  EXPECT_EQ(StatusLineConfig::removing(withForeign, json{{"kept", true}}), withForeign);
  const json withOwn = {{"statusLine", {{"type", "command"}, {"command", kCommand}}}, {"b", 2}};
  EXPECT_EQ(StatusLineConfig::removing(withOwn, foreign), (json{{"statusLine", foreign}, {"b", 2}}));
  EXPECT_EQ(StatusLineConfig::removing(withOwn, std::nullopt), (json{{"b", 2}}));

  // The quote after vesk-hook is part of the match, while further arguments behind statusline do
  // no harm.
  const json longer = {{"command", "/x/y/vesk-hook' statusline --flag"}};
  const json noQuote = {{"command", "/x/vesk-hook statusline"}};
  EXPECT_TRUE(StatusLineConfig::isVesk(&longer));
  EXPECT_FALSE(StatusLineConfig::isVesk(&noQuote));
  EXPECT_FALSE(StatusLineConfig::isVesk(nullptr));
}

TEST(StatusLineChain, SaveLoadAndPreviousCommand) {
  test::TempHome home;
  EXPECT_NO_THROW(StatusLineChain::save(std::nullopt));
  StatusLineChain::save(json{{"type", "command"}, {"command", "~/bin/line.sh | cat"}});
  const auto file = *StatusLineChain::fileURL();
  // The comparison is byte for byte: compact, keys sorted, slashes escaped.
  EXPECT_EQ(test::readText(file), R"({"command":"~\/bin\/line.sh | cat","type":"command"})");
  EXPECT_EQ(StatusLineChain::previousCommand(), "~/bin/line.sh | cat");

  // A command counts only if the type is "command" and the value is a string with more than
  // whitespace in it. An accepted one comes back untrimmed, as "  x " shows.
  const struct {
    json entry;
    std::optional<std::string> command;
  } cases[] = {
      {{{"type", "command"}, {"command", " \t\xE3\x80\x80"}}, std::nullopt},
      {{{"command", "x"}}, std::nullopt},
      {{{"type", "static"}, {"command", "x"}}, std::nullopt},
      {{{"type", "command"}, {"command", 3}}, std::nullopt},
      {{{"type", "command"}, {"command", "  x "}}, "  x "},
  };
  for (const auto& c : cases) {
    StatusLineChain::save(c.entry);
    EXPECT_EQ(StatusLineChain::previousCommand(), c.command) << c.entry.dump();
  }
  // Valid JSON that is not an object loads as nothing, yet saving nothing still deletes the file.
  test::writeText(file, "[1]");
  EXPECT_FALSE(StatusLineChain::load());
  StatusLineChain::save(std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file));
}
