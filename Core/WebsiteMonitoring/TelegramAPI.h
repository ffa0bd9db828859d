#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/WebsiteMonitoring/TelegramChat.h"
#include "Platform/Http/HttpClient.h"

// What the app knows of the Telegram Bot API: the getUpdates request that lists the chats a
// bot heard from, reading those chats, and reading an error text. The bot token sits in the
// request's path: never log its URL.
namespace vesk::TelegramAPI {

inline constexpr const char* kHostKey = "telegramAPIHost";
inline constexpr const char* kDefaultHost = "api.telegram.org";

// "^[0-9]{5,}:[A-Za-z0-9_-]{30,}$" on the whole text.
bool isBotToken(std::string_view text);
// "^(-?[0-9]{1,20}|@[A-Za-z0-9_]{5,32})$" on the whole text.
bool isChatID(std::string_view text);

// GET <baseURL>bot<token>/getUpdates with a 20-second time-out; none when the token does not
// match the bot-token pattern. `baseURL` ends with "/".
std::optional<Http::Request> updatesRequest(std::string_view token, std::string_view baseURL);
// The chats of a getUpdates answer, newest first, each once (named as in its newest mention);
// an answer of any other shape gives an empty list.
std::vector<TelegramChat> chats(std::string_view updates);
// The "description" text of a Bot API answer, if it has one.
std::optional<std::string> errorDescription(std::string_view answer);

}  // namespace vesk::TelegramAPI
