/*
 * Checks how many of the app's own hooks a JSON reply lists as not yet trusted. One table feeds
 * raw reply texts to a single static function and compares the optional count it returns.
 */
#include "Core/Sessions/CodexHookTrust.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(CodexHookTrust, CountsOurUntrustedHooks) {
  const struct {
    const char* reply;
    std::optional<int> count;
  } cases[] = {
      {R"({"id":2,"result":{"data":[{"hooks":[
          {"command":"'/a/vesk-hook' codex","trustStatus":"trusted"},
          {"command":"'/a/vesk-hook' codex","trustStatus":"managed"}]}]}})", 0},
      {R"({"id":2,"result":{"data":[{"hooks":[
          {"command":"'/a/vesk-hook' codex","trustStatus":"untrusted"},
          {"command":"'/a/vesk-hook' codex"},
          {"command":"'/a/parvix-hook' codex","trustStatus":"untrusted"},
          {"command":"other","trustStatus":"untrusted"}]},
          {"hooks":[{"command":"'/b/vesk-hook' codex","trustStatus":3}]},
          {"hooks":"none"}]}})", 3},
      {R"({"id":2,"result":{"data":[]}})", 0},
      {R"({"id":2,"error":{"code":-32601,"message":"no"}})", std::nullopt},
      {R"({"id":2,"result":{"data":[1]}})", std::nullopt},
      {R"({"id":2,"result":{}})", std::nullopt},
      {"not json", std::nullopt},
  };
  // Zero and no count are different answers: an empty "data" array gives 0, while an error reply,
  // a missing "data", a non-object entry or broken JSON gives nullopt. A "hooks" value that is not
  // an array does not void the count.
  for (const auto& c : cases) EXPECT_EQ(CodexHookTrust::untrustedHelperHooks(c.reply), c.count) << c.reply;
}
