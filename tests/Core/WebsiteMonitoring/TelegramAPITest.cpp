#include "Core/WebsiteMonitoring/TelegramAPI.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(TelegramAPI, TokenAndChatIDPatterns) {
  const std::string thirty(30, 'a');
  const std::vector<std::pair<std::string, bool>> tokens = {
      {"12345:" + thirty, true},
      {"1234567890:AAE-x_" + std::string(24, 'Z'), true},
      {"1234:" + thirty, false},
      {"12345:" + std::string(29, 'a'), false},
      {"12345:" + thirty + "!", false},
      {"12345:" + thirty + " ", false},
      {"12a45:" + thirty, false},
      {"12345" + thirty, false},
      {"12345:" + thirty + ":" + thirty, false},
      {"١٢٣٤٥:" + thirty, false},
      {"", false},
  };
  for (const auto& [token, valid] : tokens) EXPECT_EQ(TelegramAPI::isBotToken(token), valid) << token;

  const std::vector<std::pair<std::string, bool>> chats = {
      {"-1001234567890", true}, {"42", true},     {"@my_channel", true}, {"@abcde", true},
      {"@" + std::string(32, 'x'), true},         {"@" + std::string(33, 'x'), false},
      {"@abc", false},          {"12 34", false}, {std::string(21, '1'), false},
      {std::string(20, '9'), true},               {"-", false},  {"--1", false}, {"@my-channel", false},
      {"", false},
  };
  for (const auto& [id, valid] : chats) EXPECT_EQ(TelegramAPI::isChatID(id), valid) << id;
}

TEST(TelegramAPI, UpdatesRequestOnlyForAValidToken) {
  const std::string token = "12345:" + std::string(30, 'a');
  const auto request = TelegramAPI::updatesRequest(token, "https://api.telegram.org/");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->url, "https://api.telegram.org/bot" + token + "/getUpdates");
  EXPECT_EQ(request->timeout, std::chrono::seconds(20));
  EXPECT_TRUE(request->body.empty());
  EXPECT_TRUE(request->headers.empty());
  EXPECT_FALSE(TelegramAPI::updatesRequest("12345:short/../../x", "https://api.telegram.org/"));
}

TEST(TelegramAPI, ChatsNewestFirstEachOnce) {
  const auto chats = TelegramAPI::chats(R"({"ok":true,"result":[
      {"update_id":1,"message":{"chat":{"id":7,"type":"private","first_name":"Ann","last_name":"Lee"}}},
      {"update_id":2,"channel_post":{"chat":{"id":-1001,"title":"Alerts"}}},
      {"update_id":3,"message":{"chat":{"id":7,"first_name":"Annie"}}},
      {"update_id":4,"my_chat_member":{"chat":{"id":8,"username":"bob","first_name":"Bob"}}},
      {"update_id":5,"edited_message":{"chat":{"id":9,"title":"skipped"}}},
      {"update_id":6,"message":"text","channel_post":{"chat":{"id":10,"title":"not taken"}}},
      {"update_id":7,"message":{"chat":{"id":11,"title":""}}},
      {"update_id":8,"message":{"chat":{"id":"12","title":"id as text"}}},
      {"update_id":9,"message":{"chat":{"id":12.5,"title":"fractional id"}}},
      {"update_id":10,"message":{"chat":{"id":13,"last_name":"Only"}}}
  ]})");
  EXPECT_EQ(chats, (std::vector<TelegramChat>{{13, "Only"}, {11, "11"}, {8, "@bob"}, {7, "Annie"}, {-1001, "Alerts"}}));

  for (const char* other : {"", "[]", "{}", R"({"result":{}})", R"({"result":[1,2]})", R"({"result":[{"message":{}}, 3]})",
                            "not json", "{\"result\":[{\"message\":{\"chat\":{\"id\":1,\"title\":\"\xff\"}}}]}"})
    EXPECT_TRUE(TelegramAPI::chats(other).empty()) << other;
}

// A chat id is read as a 64-bit signed integer: one past the largest is skipped, not wrapped
// round to the most negative id.
TEST(TelegramAPI, ChatIDPastTheLargestSignedIntegerIsSkipped) {
  const auto chats = TelegramAPI::chats(R"({"ok":true,"result":[
      {"update_id":1,"message":{"chat":{"id":-9223372036854775808,"title":"Lowest"}}},
      {"update_id":2,"message":{"chat":{"id":9223372036854775808,"title":"Past the largest"}}},
      {"update_id":3,"message":{"chat":{"id":9223372036854775807,"title":"Largest"}}}
  ]})");
  EXPECT_EQ(chats, (std::vector<TelegramChat>{{INT64_MAX, "Largest"}, {INT64_MIN, "Lowest"}}));
}

TEST(TelegramAPI, ErrorDescription) {
  EXPECT_EQ(TelegramAPI::errorDescription(R"({"ok":false,"error_code":401,"description":"Unauthorized"})"), "Unauthorized");
  EXPECT_EQ(TelegramAPI::errorDescription(R"({"description":42})"), std::nullopt);
  EXPECT_EQ(TelegramAPI::errorDescription("<html>Bad Gateway</html>"), std::nullopt);
  EXPECT_EQ(TelegramAPI::errorDescription(""), std::nullopt);
}

}  // namespace
}  // namespace vesk
