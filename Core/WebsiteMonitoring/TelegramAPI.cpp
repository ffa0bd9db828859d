/*
 * Checks bot tokens and chat ids by pattern, builds the getUpdates request and reads the answers.
 * chats() walks the updates from last to first and takes one chat from each, named by nameOf().
 * Answers that do not parse or have another shape give an empty result, not an exception.
 */
#include "Core/WebsiteMonitoring/TelegramAPI.h"

#include <algorithm>

#include "Platform/JsonFields.h"
#include "Platform/JsonParse.h"

namespace vesk::TelegramAPI {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether all of `text` is made of characters `allowed` accepts, between `least` and `most` of them.
template <class Allowed>
bool run(std::string_view text, std::size_t least, std::size_t most, Allowed allowed) {
  return text.size() >= least && text.size() <= most && std::all_of(text.begin(), text.end(), allowed);
}

// The pointer refers into `object` and is valid only as long as that JSON value lives unchanged.
const nlohmann::json* stringMember(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &*found : nullptr;
}

// The first of title and username present as a string decides, even if empty: an empty title
// yields the id, not the username. First and last name are joined by a space, and either may be
// missing.
std::string nameOf(const nlohmann::json& chat, std::int64_t id) {
  std::string name;
  if (const auto* title = stringMember(chat, "title")) {
    name = title->get<std::string>();
  } else if (const auto* user = stringMember(chat, "username")) {
    name = "@" + user->get<std::string>();
  } else {
    for (const char* key : {"first_name", "last_name"}) {
      const auto* part = stringMember(chat, key);
      if (!part) continue;
      if (!name.empty()) name += " ";
      name += part->get<std::string>();
    }
  }
  return name.empty() ? std::to_string(id) : name;
}

}  // namespace

bool isBotToken(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  // npos as the upper bound means no limit on the length.
  return run(text.substr(0, colon), 5, std::string_view::npos, isDigit) &&
         run(text.substr(colon + 1), 30, std::string_view::npos,
             [](char c) { return isDigit(c) || isLetter(c) || c == '_' || c == '-'; });
}

bool isChatID(std::string_view text) {
  // The "@" is not counted in the 5 to 32 characters.
  if (text.starts_with('@'))
    return run(text.substr(1), 5, 32, [](char c) { return isDigit(c) || isLetter(c) || c == '_'; });
  if (text.starts_with('-')) text.remove_prefix(1);
  // A check of the text alone: 20 digits can exceed what a 64-bit integer holds.
  return run(text, 1, 20, isDigit);
}

std::optional<Http::Request> updatesRequest(std::string_view token, std::string_view baseURL) {
  // The token goes into the URL unescaped, which relies on this check: the pattern admits no "/",
  // "?", "#" or "%".
  if (!isBotToken(token)) return std::nullopt;
  Http::Request request;
  request.method = "GET";
  request.url = std::string(baseURL) + "bot" + std::string(token) + "/getUpdates";
  request.timeout = std::chrono::seconds(20);
  return request;
}

std::vector<TelegramChat> chats(std::string_view updates) {
  const auto document = JsonParse::parse(updates);
  if (!document || !document->is_object()) return {};
  const auto result = document->find("result");
  if (result == document->end() || !result->is_array()) return {};
  // One entry that is not an object empties the whole list, whereas an object without a usable
  // chat is merely skipped below.
  if (!std::all_of(result->begin(), result->end(), [](const auto& update) { return update.is_object(); })) return {};

  std::vector<TelegramChat> found;
  // getUpdates lists older updates first, so walking backwards gives the newest first.
  for (auto update = result->rbegin(); update != result->rend(); ++update) {
    const nlohmann::json* carrier = nullptr;
    // The first key present decides: if "message" exists but is not an object, the update is
    // skipped without trying the other keys.
    for (const char* key : {"message", "channel_post", "my_chat_member"}) {
      if (const auto member = update->find(key); member != update->end()) {
        carrier = &*member;
        break;
      }
    }
    if (!carrier || !carrier->is_object()) continue;
    const auto chat = carrier->find("chat");
    if (chat == carrier->end() || !chat->is_object()) continue;
    const auto id = chat->find("id");
    if (id == chat->end() || !id->is_number()) continue;
    const auto value = JsonFields::asInteger(*id);
    if (!value) continue;
    // The newest mention was met first, so its name stays and older ones are dropped.
    if (std::any_of(found.begin(), found.end(), [&](const TelegramChat& known) { return known.id == *value; })) continue;
    found.push_back({*value, nameOf(*chat, *value)});
  }
  return found;
}

std::optional<std::string> errorDescription(std::string_view answer) {
  const auto document = JsonParse::parse(answer);
  if (!document || !document->is_object()) return std::nullopt;
  if (const auto* text = stringMember(*document, "description")) return text->get<std::string>();
  return std::nullopt;
}

}  // namespace vesk::TelegramAPI
