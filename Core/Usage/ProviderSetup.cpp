#include "Core/Usage/ProviderSetup.h"

#include <nlohmann/json.hpp>

#include "Platform/StringTable.h"

namespace vesk {

std::string_view rawValue(ProviderSetup setup) {
  return setup == ProviderSetup::claudeCodeMissing ? "claudeCodeMissing" : "claudeCodeSignedOut";
}

std::optional<ProviderSetup> providerSetupFromRaw(std::string_view raw) {
  for (auto setup : {ProviderSetup::claudeCodeMissing, ProviderSetup::claudeCodeSignedOut}) {
    if (rawValue(setup) == raw) return setup;
  }
  return std::nullopt;
}

std::string message(ProviderSetup setup) {
  if (setup == ProviderSetup::claudeCodeMissing) {
    return localized("Claude limits come from Claude Code. Install it and sign in once; you don't have to use it.");
  }
  return localized("Sign in to Claude Code with your Claude subscription to see its limits.");
}

void to_json(nlohmann::json& json, ProviderSetup setup) { json = std::string(rawValue(setup)); }

void from_json(const nlohmann::json& json, ProviderSetup& setup) {
  const auto* raw = json.get_ptr<const std::string*>();
  auto parsed = raw ? providerSetupFromRaw(*raw) : std::nullopt;
  if (!parsed) throw nlohmann::json::type_error::create(302, "not a provider setup", &json);
  setup = *parsed;
}

}  // namespace vesk
