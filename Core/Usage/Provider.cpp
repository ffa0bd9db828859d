/*
 * Maps providers to their raw texts, display names and JSON form. rawValue is the single source:
 * providerFromRaw searches it and the JSON functions go through both, so writing and reading stay
 * in step.
 */
#include "Core/Usage/Provider.h"

#include <nlohmann/json.hpp>

namespace vesk {

std::string_view rawValue(Provider provider) { return provider == Provider::claude ? "claude" : "codex"; }

std::optional<Provider> providerFromRaw(std::string_view raw) {
  for (Provider provider : kAllProviders) {
    if (rawValue(provider) == raw) return provider;
  }
  return std::nullopt;
}

std::string_view displayName(Provider provider) { return provider == Provider::claude ? "Claude" : "Codex"; }

void to_json(nlohmann::json& json, Provider provider) { json = std::string(rawValue(provider)); }

void from_json(const nlohmann::json& json, Provider& provider) {
  const auto* raw = json.get_ptr<const std::string*>();
  // A value that is not a string gives a null pointer and fails like an unknown text, leaving
  // provider untouched.
  auto parsed = raw ? providerFromRaw(*raw) : std::nullopt;
  if (!parsed) throw nlohmann::json::type_error::create(302, "not a provider", &json);
  provider = *parsed;
}

}  // namespace vesk
