#include "Hook/HookMode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Core/Sessions/SessionStore.h"
#include "Platform/Paths.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using json = nlohmann::json;

namespace {

class HookModeTest : public ::testing::Test {
 protected:
  // Runs hook mode on `payload` and returns the notifications it posted.
  std::vector<std::string> run(Provider provider, const json& payload) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const std::string bytes = payload.dump();
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    std::vector<std::string> posted;
    HookTool::Context context;
    context.input = fds[0];
    context.now = [this] { return now_; };
    context.post = [&posted](const std::string& name) { posted.push_back(name); };
    context.home = home_.home();
    HookMode::run(provider, context);
    ::close(fds[0]);
    return posted;
  }

  static json event(const std::string& name, const std::string& id = "t1") {
    return {{"session_id", id}, {"hook_event_name", name}, {"cwd", "/src/app"}};
  }

  void setIndexTitle(const std::string& title) {
    test::writeText(home_.home() / ".codex/session_index.jsonl", json{{"id", "t1"}, {"thread_name", title}}.dump() + "\n");
  }

  test::TempHome home_;
  Dates::Date now_ = Dates::fromSecondsSince1970(1'800'000'000);
  const std::vector<std::string> changed_{"app.halvendrik.Vesk.sessionsChanged"};
};

}  // namespace

TEST_F(HookModeTest, TitlesAreRefreshedExceptAfterToolUse) {
  setIndexTitle("First name");
  EXPECT_EQ(run(Provider::codex, event("PermissionRequest")), changed_);
  auto record = SessionStore::load(Provider::codex, "t1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, "First name");
  EXPECT_EQ(record->state, AgentSession::State::waiting);
  EXPECT_EQ(record->project, "app");

  setIndexTitle("Renamed");
  EXPECT_EQ(run(Provider::codex, event("PostToolUse")), changed_);
  EXPECT_EQ(SessionStore::load(Provider::codex, "t1")->title, "First name");
  EXPECT_EQ(SessionStore::load(Provider::codex, "t1")->state, AgentSession::State::running);

  setIndexTitle("  ");
  EXPECT_EQ(run(Provider::codex, event("Stop")), changed_);
  EXPECT_EQ(SessionStore::load(Provider::codex, "t1")->title, "First name");
}

TEST_F(HookModeTest, IgnoredEventsPostNothing) {
  EXPECT_TRUE(run(Provider::claude, event("PostToolUse")).empty());
  EXPECT_TRUE(run(Provider::claude, event("PreToolUse")).empty());
  EXPECT_TRUE(run(Provider::claude, event("SessionStart")).empty());
  EXPECT_FALSE(std::filesystem::exists(*SessionStore::directory() / "claude-t1.json"));
}

TEST_F(HookModeTest, FailedWriteKeepsTheRecordAndPostsNothing) {
  ASSERT_EQ(run(Provider::claude, event("UserPromptSubmit")), changed_);
  const auto before = SessionStore::load(Provider::claude, "t1");
  ASSERT_TRUE(before);
  {
    test::FileSizeLimit tiny(16);
    EXPECT_TRUE(run(Provider::claude, event("Stop")).empty());
  }
  EXPECT_EQ(SessionStore::load(Provider::claude, "t1"), before);
}
