#pragma once
#include <optional>
#include <string_view>

#include "Core/Usage/Provider.h"

namespace vesk {

// The assistant a sessions widget is configured for, as its configuration stores it.
enum class ProviderOption { claude, codex };

inline constexpr std::string_view kProviderOptionTypeName = "Provider";

std::string_view rawValue(ProviderOption option);  // "claude", "codex"
std::optional<ProviderOption> providerOptionFromRaw(std::string_view raw);
std::string_view displayName(ProviderOption option);  // "Claude", "Codex"
// Case by case: Codex to codex, Claude to claude.
Provider provider(ProviderOption option);
// Through the raw name.
ProviderOption providerOption(Provider provider);

}  // namespace vesk
