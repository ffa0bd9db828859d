/*
 * Swaps our command into and out of a settings document it holds by value. What installing hands
 * back as previous is what removing expects, and isVesk decides for both whether the present entry
 * is ours, so removing leaves a status line the user has since changed alone.
 */
#include "Core/Sessions/StatusLineConfig.h"

namespace vesk::StatusLineConfig {
namespace {

const nlohmann::json* statusLineOf(const nlohmann::json& settings) {
  const auto member = settings.find("statusLine");
  return member == settings.end() ? nullptr : &*member;
}

}  // namespace

bool isVesk(const nlohmann::json* statusLine) {
  if (!statusLine || !statusLine->is_object()) return false;
  const auto command = statusLine->find("command");
  return command != statusLine->end() && command->is_string() &&
         command->get_ref<const std::string&>().find("/vesk-hook' statusline") != std::string::npos;
}

Installed installing(nlohmann::json settings, std::string_view command) {
  const nlohmann::json* member = statusLineOf(settings);
  const nlohmann::json* current = member && member->is_object() ? member : nullptr;
  std::optional<nlohmann::json> previous;
  nlohmann::json entry = nlohmann::json::object();
  // A second install finds our own entry and reports no previous, so our command is never handed
  // back as the one to restore.
  if (current && !isVesk(current)) {
    entry = *current;
    previous = *current;
  }
  entry["type"] = "command";
  entry["command"] = command;
  settings["statusLine"] = std::move(entry);
  return {std::move(settings), std::move(previous)};
}

nlohmann::json removing(nlohmann::json settings, const std::optional<nlohmann::json>& previous) {
  if (!isVesk(statusLineOf(settings))) return settings;
  if (previous) settings["statusLine"] = *previous;
  else settings.erase("statusLine");
  return settings;
}

}  // namespace vesk::StatusLineConfig
