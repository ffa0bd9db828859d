/*
 * Checks the set of thread IDs that count as main chats, from the replies that fill it to the file
 * that keeps it. A reply is applied for the ID that was asked about: it can add the ID, remove it,
 * or leave the set alone, and the return value tells whether the reply settled the question. The
 * set then decides which Codex sessions stay in a list, while Claude sessions pass through.
 * Loading falls back to an empty set when the file is absent or damaged.
 */
#include "Core/Sessions/CodexMainChats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Core/Sessions/SessionStore.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

// The id and the extra fields are pasted in as raw JSON text, so neither is escaped. The default
// extra describes a thread that qualifies as a main chat.
std::string threadReply(const std::string& id, const std::string& extra = R"("ephemeral":false,"source":"vscode")") {
  return R"({"id":2,"result":{"thread":{"id":")" + id + R"(",)" + extra + "}}}";
}
std::string errorReply(int code, const std::string& message) {
  return R"({"id":2,"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message + R"("}})";
}

AgentSession session(Provider provider, const std::string& id) {
  AgentSession s;
  s.provider = provider;
  s.sessionID = id;
  s.project = "p";
  return s;
}

}  // namespace

TEST(CodexMainChats, ApplyRules) {
  struct Case {
    std::string reply;
    bool handled;
    bool mainChat;  // S in the set afterwards (it starts there)
  } cases[] = {
      {threadReply("S"), true, true},
      {threadReply("S", R"("ephemeral":false,"source":"cli")"), true, true},
      {threadReply("S", R"("ephemeral":false,"source":"appServer","parentThreadId":null)"), true, true},
      {threadReply("S", R"("ephemeral":false,"source":"vscode","parentThreadId":"P")"), true, false},
      {threadReply("S", R"("ephemeral":true,"source":"cli")"), true, false},
      {threadReply("S", R"("ephemeral":false,"source":"exec")"), true, false},
      {threadReply("S", R"("ephemeral":false,"source":"CLI")"), true, false},
      {threadReply("S", R"("ephemeral":false,"source":{"subAgent":"review"})"), true, false},
      {threadReply("S", R"("ephemeral":false,"source":null)"), true, false},
      {threadReply("T"), false, true},
      {errorReply(-32600, "thread not loaded: S"), true, false},
      {errorReply(-32600, "thread not loaded: T"), false, true},
      {errorReply(-32600, "thread not loaded: S "), false, true},
      {errorReply(-32601, "thread not loaded: S"), false, true},
      {R"({"id":2})", false, true},
      {R"({"id":2,"result":null,"error":null})", false, true},
  };
  for (const auto& c : cases) {
    // A new set per row keeps the rows independent. "S" starts inside, so a removal shows, and
    // "other" proves that a reply touches no ID but the one asked about.
    CodexMainChats chats{{"S", "other"}};
    // A reply about "T" is not handled when "S" was asked, and "S" stays. An error removes "S"
    // only with code -32600 and the exact message; one trailing space is enough to leave it
    // unhandled.
    EXPECT_EQ(chats.apply(c.reply, "S"), c.handled) << c.reply;
    EXPECT_EQ(chats.threadIDs.contains("S"), c.mainChat) << c.reply;
    EXPECT_TRUE(chats.threadIDs.contains("other"));
  }
}

TEST(CodexMainChats, AMainChatNeedsAValidID) {
  CodexMainChats chats;
  // The reply is handled although the ID is refused: the slash keeps "a/b" out of the set, yet the
  // question is settled.
  EXPECT_TRUE(chats.apply(threadReply("a/b"), "a/b"));
  EXPECT_TRUE(chats.threadIDs.empty());
  EXPECT_TRUE(chats.apply(threadReply("ok-1"), "ok-1"));
  EXPECT_EQ(chats.threadIDs, std::set<std::string>{"ok-1"});
}

TEST(CodexMainChats, RepliesOfTheWrongShapeFailAndChangeNothing) {
  for (const char* bad : {"", "[]", "not json", R"({"result":{"thread":{"id":"S","source":"cli"}}})",
                          R"({"result":{"thread":{"id":"S","ephemeral":"no","source":"cli"}}})",
                          R"({"result":{"thread":{"id":1,"ephemeral":false,"source":"cli"}}})",
                          R"({"result":{"thread":{"id":"S","ephemeral":false}}})",
                          R"({"result":{"thread":{"id":"S","ephemeral":false,"source":"cli","parentThreadId":3}}})",
                          R"({"result":{}})", R"({"result":5})", R"({"error":{"code":-32600}})",
                          R"({"error":{"code":"x","message":"m"}})",
                          R"({"result":{"thread":{"id":"S","ephemeral":false,"source":"cli"}},"error":{"code":1}})"}) {
    CodexMainChats chats{{"S"}};
    // A wrong shape throws, unlike a reply with neither result nor error, which returns false. A
    // reply with both a thread and an error also counts as wrong. The check below shows that
    // nothing was changed before the throw.
    EXPECT_THROW(chats.apply(bad, "S"), CodexReplyError) << bad;
    EXPECT_EQ(chats.threadIDs, std::set<std::string>{"S"});
  }
}

TEST(CodexMainChats, Batches) {
  CodexMainChats chats{{"b"}};
  // Replies and IDs are paired by position. The malformed second reply does not throw here; it
  // leaves "b" as it was and out of the handled set. "c" is handled although it was not in the set
  // to begin with.
  auto handled = chats.apply({threadReply("a"), R"({"result":{"thread":{}}})", errorReply(-32600, "thread not loaded: c")},
                             {"a", "b", "c"});
  EXPECT_EQ(handled, (std::set<std::string>{"a", "c"}));
  EXPECT_EQ(chats.threadIDs, (std::set<std::string>{"a", "b"}));

  CodexMainChats unchanged{{"b"}};
  // Three replies for two IDs cannot be paired, so the whole batch is dropped, including the reply
  // for "a" that would fit by itself.
  EXPECT_TRUE(unchanged.apply({threadReply("a"), threadReply("b"), threadReply("c")}, {"a", "b"}).empty());
  EXPECT_EQ(unchanged.threadIDs, std::set<std::string>{"b"});
}

TEST(CodexMainChats, Filtering) {
  // Membership alone is not enough: "a b" is in the set, but the Codex session with that ID is
  // still filtered out below.
  CodexMainChats chats{{"main", "a b"}};
  std::vector<AgentSession> sessions{session(Provider::claude, "c1"), session(Provider::codex, "main"),
                                     session(Provider::codex, "sub"), session(Provider::claude, "c2"),
                                     session(Provider::codex, "a b")};
  auto kept = chats.filtering(sessions);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0], sessions[0]);
  EXPECT_EQ(kept[1], sessions[1]);
  EXPECT_EQ(kept[2], sessions[3]);
}

TEST(CodexMainChatsStore, SavesAndLoads) {
  test::TempHome home;
  auto url = CodexMainChatsStore::url();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->filename(), "CodexMainChats.json");
  EXPECT_EQ(url->parent_path(), SessionStore::directory()->parent_path());
  EXPECT_EQ(CodexMainChatsStore::load(), CodexMainChats{});

  CodexMainChatsStore::save(CodexMainChats{});
  // An empty set is written as an empty array, so the file exists even when there is nothing to
  // keep.
  EXPECT_EQ(test::readText(*url), R"({"threadIDs":[]})");
  CodexMainChatsStore::save(CodexMainChats{{"b", "a"}});
  EXPECT_EQ(CodexMainChatsStore::load(), (CodexMainChats{{"a", "b"}}));
  struct stat info{};
  ASSERT_EQ(stat(url->c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Duplicates collapse and unknown keys are ignored, but one element of the wrong type voids the
  // whole list: ["x",1] loads as empty, not as {"x"}.
  struct Case {
    std::string text;
    CodexMainChats loaded;
  } cases[] = {
      {R"({"threadIDs":["x","x","y"]})", CodexMainChats{{"x", "y"}}},
      {R"({"threadIDs":["x"],"other":1})", CodexMainChats{{"x"}}},
      {"{}", {}},
      {"", {}},
      {R"({"threadIDs":["x",1]})", {}},
      {R"({"threadIDs":"x"})", {}},
      {R"(["x"])", {}},
      {"{\"threadIDs\":[\"x\"", {}},
  };
  for (const auto& c : cases) {
    test::writeText(*url, c.text);
    EXPECT_EQ(CodexMainChatsStore::load(), c.loaded) << c.text;
  }
  std::filesystem::remove(*url);
  EXPECT_EQ(CodexMainChatsStore::load(), CodexMainChats{});
}
