/*
 * Gives each setup step its stored raw text and two localised explanations, a full and a short
 * one. The JSON functions go through the raw text in both directions, so changing one makes files
 * already written with it unreadable. SetupRequired takes its text from message when it is
 * constructed.
 */
#include "Core/Usage/ProviderSetup.h"

#include <nlohmann/json.hpp>

#include "Platform/StringTable.h"

namespace vesk {

std::string_view rawValue(ProviderSetup setup) {
  switch (setup) {
    case ProviderSetup::claudeCodeMissing: return "claudeCodeMissing";
    case ProviderSetup::claudeCodeSignedOut: return "claudeCodeSignedOut";
    case ProviderSetup::codexSignedOut: return "codexSignedOut";
  }
  // Reached only by a value outside the enumerators.
  return "claudeCodeSignedOut";
}

std::optional<ProviderSetup> providerSetupFromRaw(std::string_view raw) {
  // This list is kept by hand: a new step must be added here too, or its raw text can be written
  // but not read back.
  for (auto setup : {ProviderSetup::claudeCodeMissing, ProviderSetup::claudeCodeSignedOut, ProviderSetup::codexSignedOut}) {
    if (rawValue(setup) == raw) return setup;
  }
  return std::nullopt;
}

std::string message(ProviderSetup setup) {
  switch (setup) {
    case ProviderSetup::claudeCodeMissing:
      return localized("Claude limits come from Claude Code. Install it and sign in once; you don't have to use it.");
    case ProviderSetup::codexSignedOut:
      return localized("Sign in to Codex with your ChatGPT account to see its limits: run codex login in a terminal.");
    // Leaves the switch for the text below, which also serves as the fallback.
    case ProviderSetup::claudeCodeSignedOut:
      break;
  }
  return localized("Sign in to Claude Code with your Claude subscription to see its limits.");
}

std::string shortMessage(ProviderSetup setup) {
  switch (setup) {
    case ProviderSetup::claudeCodeMissing: return localized("Install Claude Code to see its limits.");
    case ProviderSetup::codexSignedOut: return localized("Run codex login to see its limits.");
    case ProviderSetup::claudeCodeSignedOut: break;
  }
  return localized("Sign in to Claude Code to see its limits.");
}

void to_json(nlohmann::json& json, ProviderSetup setup) { json = std::string(rawValue(setup)); }

void from_json(const nlohmann::json& json, ProviderSetup& setup) {
  const auto* raw = json.get_ptr<const std::string*>();
  // JSON that is not a string takes the same path as an unknown text: type_error, with setup
  // unchanged.
  auto parsed = raw ? providerSetupFromRaw(*raw) : std::nullopt;
  if (!parsed) throw nlohmann::json::type_error::create(302, "not a provider setup", &json);
  setup = *parsed;
}

}  // namespace vesk
