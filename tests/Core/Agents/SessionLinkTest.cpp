/*
 * Checks the links that lead out to the agents' apps and the vesk links that lead back in. The
 * first test covers building app links from ids and prompts, the next two cover parsing vesk links
 * from outside, and the last feeds built widget links to the parsers, so both sides have to agree
 * on host and item names. Bad input gives nullopt throughout, with no repaired or half-filled
 * link.
 */
#include "Core/Agents/SessionLink.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(SessionLink, AgentAppLinks) {
  // Codex ids may hold dots and underscores but no slash, while Claude ids follow the local_ form,
  // so local_a_b and session-1 give no link. An empty prompt leaves the query out altogether.
  // Within a prompt & becomes %26 and = becomes %3D; unescaped, a&q=b would split into two items.
  struct Case {
    std::optional<Url> url;
    std::optional<std::string> text;
  } cases[] = {
      {SessionLink::codexURL("019a-thread_1.x"), "codex://threads/019a-thread_1.x"},
      {SessionLink::codexURL("../etc"), std::nullopt},
      {SessionLink::codexURL("a/b"), std::nullopt},
      {SessionLink::codexURL(""), std::nullopt},
      {SessionLink::claudeURL("local_ab-12"), "claude://code/continue?session=local_ab-12"},
      {SessionLink::claudeURL("local_a_b"), std::nullopt},
      {SessionLink::claudeURL("session-1"), std::nullopt},
      {SessionLink::newSessionURL(Provider::codex, ""), "codex://threads/new"},
      {SessionLink::newSessionURL(Provider::claude, ""), "claude://code/new"},
      {SessionLink::newSessionURL(Provider::codex, "fix it"), "codex://threads/new?prompt=fix%20it"},
      {SessionLink::newSessionURL(Provider::claude, "a&q=b\n`c`"), "claude://code/new?q=a%26q%3Db%0A%60c%60"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.url ? std::optional(c.url->toString()) : std::nullopt, c.text);
  }
  // The prompt travels as exactly one query item, whatever it holds.
  auto url = Url::parse(SessionLink::newSessionURL(Provider::claude, "x&prompt=y#z")->toString());
  // Both have to be present before the next line dereferences them.
  ASSERT_TRUE(url && url->queryItems);
  // Parsing undoes the escapes, so the prompt comes back whole; a bare # would have cut it off as
  // a fragment.
  EXPECT_EQ(*url->queryItems, (std::vector<Url::QueryItem>{{"q", "x&prompt=y#z"}}));
}

TEST(SessionLink, ParsesSessionLinks) {
  using Ref = SessionLink::SessionReference;
  // The order of the items, unknown items and the path make no difference, and the first of two
  // ids wins. Scheme and provider are compared with their case. An id of two dots is refused
  // although t.1 may hold one, and an escaped slash gets no further than a plain one.
  struct Case {
    const char* link;
    std::optional<Ref> parsed;
  } cases[] = {
      {"vesk://session?provider=claude&id=abc-1", Ref{Provider::claude, "abc-1"}},
      {"vesk://session?id=t.1&provider=codex", Ref{Provider::codex, "t.1"}},
      {"vesk://session/ignored/path?provider=codex&id=t&extra=1", Ref{Provider::codex, "t"}},
      {"vesk://session?provider=codex&id=first&id=second", Ref{Provider::codex, "first"}},
      {"vesk://session?provider=Claude&id=abc", std::nullopt},
      {"vesk://session?provider=gemini&id=abc", std::nullopt},
      {"vesk://session?provider=claude&id=a%2Fb", std::nullopt},
      {"vesk://session?provider=claude&id=..", std::nullopt},
      {"vesk://session?provider=claude&id=", std::nullopt},
      {"vesk://session?provider=claude&id", std::nullopt},
      {"vesk://session?provider=claude", std::nullopt},
      {"vesk://session", std::nullopt},
      {"vesk://new?provider=claude&id=abc", std::nullopt},
      {"VESK://session?provider=claude&id=abc", std::nullopt},
      {"https://session?provider=claude&id=abc", std::nullopt},
      {"vesk://session?provider=claude&id=%zz", std::nullopt},
      {"not a link", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionLink::parse(c.link), c.parsed) << c.link;
}

TEST(SessionLink, ParsesNewSessionLinks) {
  // The host keeps the two parsers apart: a session link with a good provider gives nothing here,
  // just as a new link with a good id gives nothing in parse.
  struct Case {
    const char* link;
    std::optional<Provider> parsed;
  } cases[] = {
      {"vesk://new?provider=codex", Provider::codex},
      {"vesk://new?x=1&provider=claude", Provider::claude},
      {"vesk://new?provider=", std::nullopt},
      {"vesk://new", std::nullopt},
      {"vesk://session?provider=codex", std::nullopt},
      {"vesk://auth/callback?attempt=a&code=c", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionLink::parseNewSession(c.link), c.parsed) << c.link;
}

TEST(SessionLink, WidgetLinksRoundTrip) {
  EXPECT_EQ(SessionLink::widgetURL(Provider::claude, "abc")->toString(), "vesk://session?provider=claude&id=abc");
  // An id with a space is refused, not escaped, because parse has to accept what widgetURL builds.
  EXPECT_EQ(SessionLink::widgetURL(Provider::codex, "a b"), std::nullopt);
  EXPECT_EQ(SessionLink::newSessionWidgetURL(Provider::codex).toString(), "vesk://new?provider=codex");
  EXPECT_EQ(SessionLink::parse(*SessionLink::widgetURL(Provider::codex, "t-1")),
            (SessionLink::SessionReference{Provider::codex, "t-1"}));
  EXPECT_EQ(SessionLink::parseNewSession(SessionLink::newSessionWidgetURL(Provider::claude)), Provider::claude);
}
