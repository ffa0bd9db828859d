#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace vesk {

// The two AI coding assistants. The raw texts "claude" and "codex" name them in files, file
// names, links and defaults keys; kAllProviders is their storage and display order.
enum class Provider { claude, codex };

inline constexpr std::array<Provider, 2> kAllProviders{Provider::claude, Provider::codex};

std::string_view rawValue(Provider provider);
// Exact, case-sensitive match of a raw text; anything else is none.
std::optional<Provider> providerFromRaw(std::string_view raw);
// "Claude" or "Codex", as the views show them.
std::string_view displayName(Provider provider);

// JSON form: the raw text. Decoding an unknown text throws nlohmann::json::type_error.
void to_json(nlohmann::json& json, Provider provider);
void from_json(const nlohmann::json& json, Provider& provider);

}  // namespace vesk
