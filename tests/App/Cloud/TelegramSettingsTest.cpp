/*
 * Drives TelegramSettings through loading, saving, testing, finding chats and moving old settings,
 * and checks both what it shows and what it sends. One local HTTPS server answers for the cloud
 * service and for the Bot API, and each test swaps the answers of single routes to steer the
 * outcome. Operations finish through a callback, so the tests wait on the event loop before they
 * look at the status, the last request or the keychain.
 */
#include "App/Cloud/TelegramSettings.h"

#include <gtest/gtest.h>

#include "App/Cloud/CloudAccount.h"
#include "Platform/Defaults.h"
#include "Platform/JsonParse.h"
#include "tests/App/Cloud/CloudTestService.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SecretServiceSession.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using test::CloudTestService;
using Status = TelegramSettings::Status;

const std::string kToken = "123456789:AAHfiqksKZ8WmR2zSjiQ7_v4TMAKdiHm9T0";

// The Telegram settings against the HTTPS test service, which also plays the Bot API.
class TelegramSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VESK_REQUIRE_SECRET_SERVICE();
    test::qtApp();
    // LegacySettingsMoveOnce first expects nothing to move, which a leftover token would spoil.
    KeychainItem::legacyTelegramBotToken().remove();
    // The device token and the cached account are in place before the CloudAccount is built, so
    // each test starts signed in.
    KeychainItem::deviceToken().write("device-token");
    defaults.set("cloudAccount", CloudMe{"a@b.c", "pro", 5, 1, {}, 1}.cacheDocument());
    CloudAccount::Environment environment;
    environment.deviceName = [] { return std::string("Desk"); };
    account = std::make_unique<CloudAccount>(KeychainItem::deviceToken(), defaults, service.baseURL(), service.transport(),
                                             environment);
    // The last argument sends Bot API calls to the test server's root, where
    // FindChatsAsksTheBotAPI registers its "/bot<token>/getUpdates" route.
    telegram = std::make_unique<TelegramSettings>(*account, defaults, service.transport(), service.url("/"));
    service.on("GET /api/v1/notifications/settings",
               CloudTestService::json(200, R"({"telegram_chat_id":"-100777","has_custom_bot_token":false})"));
    service.on("PUT /api/v1/notifications/settings",
               CloudTestService::json(200, R"({"telegram_chat_id":"-100777","has_custom_bot_token":true})"));
    service.on("POST /api/v1/notifications/telegram/test", {204, {}, ""});
  }

  // Runs one operation until it calls its Done. Refused input has to call it too, or the wait runs
  // out after 30 seconds. A failed ASSERT here leaves only this helper, and the calling test goes
  // on.
  void await(const std::function<void(TelegramSettings::Done)>& operation) {
    bool finished = false;
    operation([&] { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, std::chrono::seconds(30)));
    EXPECT_FALSE(telegram->isWorking());
  }
  std::vector<TelegramChat> find(const std::string& token) {
    // The optional tells "no answer yet" from "answered with no chats"; an empty vector alone
    // couldn't end the wait.
    std::optional<std::vector<TelegramChat>> found;
    telegram->findChats(token, [&](std::vector<TelegramChat> chats) { found = std::move(chats); });
    EXPECT_TRUE(test::waitUntil([&] { return found.has_value(); }, std::chrono::seconds(30)));
    return found.value_or(std::vector<TelegramChat>{});
  }
  // Needs at least one request so far, since back() on an empty list is undefined.
  nlohmann::json lastBody() { return JsonParse::parseOrThrow(service.requests().back().body); }

  // The order matters: defaults takes its path from home, and members are destroyed from the last,
  // so telegram goes before the account and defaults it was given.
  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  CloudTestService service;
  std::unique_ptr<CloudAccount> account;
  std::unique_ptr<TelegramSettings> telegram;
};

TEST_F(TelegramSettingsTest, SaveLoadRemoveAndTest) {
  await([&](auto done) { telegram->load(done); });
  EXPECT_EQ(telegram->chatID(), "-100777");
  EXPECT_FALSE(telegram->hasBotToken());
  EXPECT_EQ(telegram->status(), std::nullopt);

  // The space and the line break around a pasted token must be gone from the body that is sent.
  // Whole bodies are compared, so an extra key would fail too.
  await([&](auto done) { telegram->saveBotToken(" " + kToken + "\n", done); });
  EXPECT_EQ(lastBody(), nlohmann::json({{"telegram_bot_token", kToken}}));
  EXPECT_TRUE(telegram->hasBotToken());
  EXPECT_EQ(telegram->status(), (Status{"Saved on the server.", false}));

  await([&](auto done) { telegram->saveChatID("\t@alerts_chan ", done); });
  EXPECT_EQ(lastBody(), nlohmann::json({{"telegram_chat_id", "@alerts_chan"}}));
  await([&](auto done) { telegram->saveChatID("  ", done); });
  EXPECT_EQ(lastBody(), nlohmann::json({{"telegram_chat_id", ""}})) << "an empty id clears the service's";

  // SetUp's answer would still report a custom token after the removal, so the route now answers
  // false.
  service.on("PUT /api/v1/notifications/settings",
             CloudTestService::json(200, R"({"telegram_chat_id":"-100777","has_custom_bot_token":false})"));
  await([&](auto done) { telegram->removeBotToken(done); });
  EXPECT_EQ(lastBody(), nlohmann::json({{"telegram_bot_token", ""}}));
  EXPECT_FALSE(telegram->hasBotToken());
  // Removing also clears the "Saved on the server." left by the earlier saves.
  EXPECT_EQ(telegram->status(), std::nullopt);

  await([&](auto done) { telegram->sendTest(done); });
  EXPECT_EQ(telegram->status(), (Status{"Sent.", false}));
  EXPECT_EQ(service.requests().back().headers.at("authorization"), "Bearer device-token");
}

TEST_F(TelegramSettingsTest, MalformedInputSendsNothing) {
  // Trimming differs between the two fields: a line break after a token is dropped in the test
  // above, but "42\n" is refused as a chat ID, although tabs and spaces around one are accepted.
  const std::vector<std::pair<std::function<void(TelegramSettings::Done)>, Status>> cases = {
      {[&](auto done) { telegram->saveBotToken("1234:" + std::string(30, 'a'), done); }, {"The bot token isn't valid.", true}},
      {[&](auto done) { telegram->saveChatID("12 34", done); }, {"Set a valid chat ID first.", true}},
      {[&](auto done) { telegram->saveChatID("42\n", done); }, {"Set a valid chat ID first.", true}},
  };
  for (const auto& [operation, status] : cases) {
    await(operation);
    EXPECT_EQ(telegram->status(), status);
  }
  EXPECT_TRUE(find("not-a-token").empty());
  EXPECT_EQ(telegram->status(), (Status{"The bot token isn't valid.", true}));
  // The Bot API lives on the same server, so this covers find() as well as the saves.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(TelegramSettingsTest, ServiceFailuresShowTheirTextAnd401SignsOut) {
  service.on("POST /api/v1/notifications/telegram/test", CloudTestService::json(400, R"({"detail":"Set a chat first"})"));
  await([&](auto done) { telegram->sendTest(done); });
  EXPECT_EQ(telegram->status(), (Status{"Set a chat first", true}));
  EXPECT_TRUE(account->isSignedIn());

  // The chat ID is a number where a string is expected, and has_custom_bot_token is absent. The
  // 200 alone must not make the answer count.
  service.on("GET /api/v1/notifications/settings", CloudTestService::json(200, R"({"telegram_chat_id":5})"));
  await([&](auto done) { telegram->load(done); });
  EXPECT_EQ(telegram->status(), (Status{"The data couldn't be read because it isn't in the correct format.", true}));
  EXPECT_EQ(telegram->chatID(), "") << "nothing of a bad answer is applied";

  // A 401 from the service ends the session: the account signs out and the device token leaves the
  // keychain, whereas the 400 above left it signed in.
  service.on("GET /api/v1/notifications/settings", CloudTestService::json(401, "{}"));
  await([&](auto done) { telegram->load(done); });
  EXPECT_EQ(telegram->status(), (Status{"The sign-in expired or was revoked. Sign in again.", true}));
  EXPECT_FALSE(account->isSignedIn());
  EXPECT_EQ(KeychainItem::deviceToken().read(), std::nullopt);
}

TEST_F(TelegramSettingsTest, FindChatsAsksTheBotAPI) {
  const std::string route = "GET /bot" + kToken + "/getUpdates";
  service.on(route, CloudTestService::json(200, R"({"ok":true,"result":[
      {"message":{"chat":{"id":7,"first_name":"Ann"}}},{"channel_post":{"chat":{"id":-1001,"title":"Alerts"}}}]})"));
  // The route holds the bare token, so the line break must be trimmed or the server answers 404. A
  // channel is named by its title, a private chat by its first name, and Alerts comes out first
  // although its update is the later one.
  EXPECT_EQ(find(kToken + "\n"), (std::vector<TelegramChat>{{-1001, "Alerts"}, {7, "Ann"}}));
  EXPECT_EQ(telegram->status(), (Status{"Found 2 chats.", false}));
  // The device token belongs to the cloud service and must not travel to the Bot API.
  EXPECT_EQ(service.requests().back().headers.count("authorization"), 0u);

  // The Bot API's own description is shown word for word, markup included. An HTML error page and
  // a redirect both count as unreachable, so the redirect must not be followed.
  const std::vector<std::pair<CloudTestService::Response, Status>> cases = {
      {CloudTestService::json(200, R"({"ok":true,"result":[]})"),
       {"No messages yet. Send the bot a message and try again.", true}},
      {CloudTestService::json(401, R"({"ok":false,"error_code":401,"description":"Unauthorized: <b>bot</b>"})"),
       {"Unauthorized: <b>bot</b>", true}},
      {{502, {}, "<html>Bad Gateway</html>"}, {"Telegram can't be reached.", true}},
      {{302, {{"Location", "https://elsewhere.example/"}}, ""}, {"Telegram can't be reached.", true}},
      {{200, {}, R"({"ok":true,"result":[{"message":{"chat":{"id":7}}}]})", false, true}, {"Telegram can't be reached.", true}},
  };
  for (const auto& [answer, status] : cases) {
    // Setting the route again replaces the previous answer, so each round sees just its own.
    service.on(route, answer);
    EXPECT_TRUE(find(kToken).empty());
    EXPECT_EQ(telegram->status(), status);
  }
  EXPECT_TRUE(account->isSignedIn()) << "the Bot API's 401 is not the service's";
}

TEST_F(TelegramSettingsTest, LegacySettingsMoveOnce) {
  await([&](auto done) { telegram->migrateLegacySettings(done); });
  EXPECT_TRUE(service.requests().empty()) << "nothing to move";

  KeychainItem::legacyTelegramBotToken().write(kToken);
  defaults.set("telegramAlertsEnabled", true);
  // A failed upload must leave the old token where it is, otherwise it would be lost on both
  // sides.
  service.on("PUT /api/v1/notifications/settings", {503, {}, ""});
  await([&](auto done) { telegram->migrateLegacySettings(done); });
  EXPECT_EQ(lastBody(), nlohmann::json({{"telegram_bot_token", kToken}})) << "only what there is";
  EXPECT_EQ(KeychainItem::legacyTelegramBotToken().read(), kToken) << "kept for the next try";

  defaults.set("telegramChatID", " -100777\t");
  service.on("PUT /api/v1/notifications/settings",
             CloudTestService::json(200, R"({"telegram_chat_id":"-100777","has_custom_bot_token":true})"));
  await([&](auto done) { telegram->migrateLegacySettings(done); });
  // The second try sends both values in one request, with the chat ID trimmed from " -100777\t".
  EXPECT_EQ(lastBody(), nlohmann::json({{"telegram_chat_id", "-100777"}, {"telegram_bot_token", kToken}}));
  EXPECT_EQ(telegram->chatID(), "-100777");
  EXPECT_TRUE(telegram->hasBotToken());
  // The move stays silent on success, unlike saveBotToken, which reports "Saved on the server."
  EXPECT_EQ(telegram->status(), std::nullopt);
  // The old entries go once the service has accepted the values. telegramAlertsEnabled is dropped
  // as well, though neither request body carried it.
  EXPECT_EQ(KeychainItem::legacyTelegramBotToken().read(), std::nullopt);
  EXPECT_EQ(defaults.value("telegramChatID"), std::nullopt);
  EXPECT_EQ(defaults.value("telegramAlertsEnabled"), std::nullopt);
}

}  // namespace
}  // namespace vesk
