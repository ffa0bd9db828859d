/*
 * Checks how the app's hook commands are added to and taken out of a JSON settings document that
 * may also hold other programs' hooks. Both operations take a document and return a changed one,
 * and they find the app's own entries by the form of the command string. Installing can therefore
 * be repeated without piling up entries, and removing leaves foreign content in place.
 */
#include "Core/Sessions/HookConfig.h"

#include <gtest/gtest.h>

#include "Core/Sessions/SessionTracker.h"

using namespace vesk;
using json = nlohmann::json;

namespace {
const std::string kCommand = "'/opt/Vesk/vesk-hook' claude";
const json kForeign = {{"type", "command"}, {"command", "notify-send hi"}};

json ownEntry(const std::string& command = kCommand) { return {{"type", "command"}, {"command", command}}; }
}  // namespace

TEST(HookConfig, QuotingAndOwnership) {
  // A quote inside single quotes has to close the string, add an escaped quote and open it again,
  // so it's becomes it'\''s.
  EXPECT_EQ(HookConfig::shellQuoted("/a b/it's/vesk-hook"), "'/a b/it'\\''s/vesk-hook'");
  EXPECT_TRUE(HookConfig::isOwnCommand("'/x/vesk-hook' codex"));
  EXPECT_TRUE(HookConfig::isOwnCommand("'/old/parvix-hook' claude"));
  // Ownership depends on the quoted form that shellQuoted produces: the same path without quotes
  // is not recognised, and letter case counts.
  EXPECT_FALSE(HookConfig::isOwnCommand("/x/vesk-hook claude"));
  EXPECT_FALSE(HookConfig::isOwnCommand("'/x/Vesk-hook' claude"));
}

TEST(HookConfig, InstallAppendsOneGroupPerEventAndKeepsForeignContent) {
  const json document = {
      {"model", "opus"},
      {"hooks",
       {{"Stop", json::array({json{{"matcher", "*"}, {"hooks", json::array({kForeign})}}})},
        {"PreToolUse", json::array({json{{"hooks", json::array({kForeign})}}})},
        {"Notification", "not an array"}}},
  };
  auto installed = HookConfig::installing(document, kCommand, SessionTracker::kClaudeEvents, std::nullopt);
  // The second pass runs on the first one's result, so the count of 1 below proves that an own
  // group is replaced and not added again.
  installed = HookConfig::installing(installed, kCommand, SessionTracker::kClaudeEvents, std::nullopt);
  EXPECT_EQ(installed["model"], "opus");
  EXPECT_EQ(installed["hooks"]["PreToolUse"], document["hooks"]["PreToolUse"]);
  for (auto event : SessionTracker::kClaudeEvents) {
    const auto& groups = installed["hooks"][std::string(event)];
    int own = 0;
    // Looking at the first hook is enough because each group here holds exactly one; the bool adds
    // 1 for an own command.
    for (const auto& group : groups) own += HookConfig::isOwnCommand(group["hooks"][0]["command"].get<std::string>());
    EXPECT_EQ(own, 1) << event;
    // The comparison covers the whole group, so a "statusMessage" would make it fail when nullopt
    // was passed. SessionEnd gets a timeout of 2, the other events 5.
    const json expected = {{"hooks", json::array({json{{"type", "command"}, {"command", kCommand},
                                                       {"timeout", event == "SessionEnd" ? 2 : 5}}})}};
    EXPECT_EQ(groups.back(), expected) << event;
  }
  EXPECT_EQ(installed["hooks"]["Stop"][0], document["hooks"]["Stop"][0]);
  EXPECT_EQ(installed["hooks"]["Notification"].size(), 1u);  // a non-array value is replaced

  auto codex = HookConfig::installing(json::object(), "'/x/vesk-hook' codex", SessionTracker::kCodexEvents,
                                      "Vesk session tracking");
  EXPECT_EQ(codex["hooks"]["PermissionRequest"][0]["hooks"][0]["statusMessage"], "Vesk session tracking");
  EXPECT_EQ(codex["hooks"].size(), 5u);
}

TEST(HookConfig, RemovingDropsOnlyOwnEntriesAndEmptiedContainers) {
  const json document = {
      {"hooks",
       {{"Stop", json::array({json{{"hooks", json::array({kForeign, ownEntry()})}, {"matcher", "m"}},
                              json{{"hooks", json::array({ownEntry("'/y/parvix-hook' claude")})}}})},
        {"SessionEnd", json::array({json{{"hooks", json::array({ownEntry()})}}})},
        {"Empty", json::array({json{{"hooks", json::array()}}})},
        {"NoHooks", json::array({json{{"matcher", "x"}}})},
        {"Odd", json::array({1, 2})}}},
  };
  EXPECT_TRUE(HookConfig::isInstalled(document));
  // "Stop" keeps its first group with the foreign hook and matcher, while the second group empties
  // and goes. "SessionEnd" vanishes with its last entry, and so does "Empty", which held no hooks
  // from the start. Groups without a "hooks" key and array items that are not objects stay.
  const json removed = HookConfig::removing(document);
  EXPECT_FALSE(HookConfig::isInstalled(removed));
  const json expected = {{"Stop", json::array({json{{"hooks", json::array({kForeign})}, {"matcher", "m"}}})},
                         {"NoHooks", json::array({json{{"matcher", "x"}}})},
                         {"Odd", json::array({1, 2})}};
  EXPECT_EQ(removed["hooks"], expected);

  const json onlyOurs = {{"a", 1}, {"hooks", {{"Stop", json::array({json{{"hooks", json::array({ownEntry()})}}})}}}};
  // Emptying the last event removes the "hooks" key too. A "hooks" value that is not an object,
  // such as 3 below, is left alone.
  EXPECT_EQ(HookConfig::removing(onlyOurs), (json{{"a", 1}}));
  EXPECT_EQ(HookConfig::removing(json{{"hooks", json::object()}}), json::object());
  EXPECT_EQ(HookConfig::removing(json{{"hooks", 3}}), (json{{"hooks", 3}}));
  EXPECT_FALSE(HookConfig::isInstalled(json{{"hooks", json::array()}}));
}
