/*
 * Counts this tool's untrusted hooks in a JSON reply by walking down through result, data, hooks
 * and command. The outer levels are strict: a wrong shape there gives no answer, which a caller
 * can tell apart from a count of 0. The inner levels are lenient, so an odd hooks list or command
 * is passed over.
 */
#include "Core/Sessions/CodexHookTrust.h"
#include "Platform/JsonParse.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vesk::CodexHookTrust {

std::optional<int> untrustedHelperHooks(std::string_view reply) {
  const auto parsed = JsonParse::parse(reply);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& json = *parsed;
  const auto result = json.find("result");
  if (result == json.end() || !result->is_object()) return std::nullopt;
  const auto data = result->find("data");
  if (data == result->end() || !data->is_array()) return std::nullopt;
  for (const auto& item : *data) {
    if (!item.is_object()) return std::nullopt;
  }
  int untrusted = 0;
  for (const auto& item : *data) {
    const auto hooks = item.find("hooks");
    if (hooks == item.end() || !hooks->is_array()) continue;
    const bool allObjects = std::all_of(hooks->begin(), hooks->end(), [](const auto& hook) { return hook.is_object(); });
    if (!allObjects) continue;
    for (const auto& hook : *hooks) {
      const auto command = hook.find("command");
      if (command == hook.end() || !command->is_string()) continue;
      // The slash and the closing quote tie the match to a quoted path ending in this name:
      // '/opt/vesk-hook' matches, '/opt/vesk-hook-old' does not.
      if (command->get_ref<const std::string&>().find("/vesk-hook'") == std::string::npos) continue;
      const auto trust = hook.find("trustStatus");
      const bool trusted = trust != hook.end() && (*trust == "trusted" || *trust == "managed");
      if (!trusted) ++untrusted;
    }
  }
  return untrusted;
}

}  // namespace vesk::CodexHookTrust
