#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vesk {

// The alert settings the service keeps; the bot token itself is never returned.
struct CloudNotificationSettings {
  std::string telegramChatId;
  bool hasCustomBotToken = false;

  bool operator==(const CloudNotificationSettings&) const = default;
  static CloudNotificationSettings decode(const nlohmann::json& value);
};

}  // namespace vesk
