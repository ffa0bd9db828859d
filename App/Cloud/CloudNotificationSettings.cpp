/*
 * Reads the alert settings from JSON: the chat id, and a flag telling whether a custom bot token
 * exists.
 */
#include "App/Cloud/CloudNotificationSettings.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

CloudNotificationSettings CloudNotificationSettings::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  return {JsonFields::string(object, "telegram_chat_id"), JsonFields::boolean(object, "has_custom_bot_token")};
}

}  // namespace vesk
