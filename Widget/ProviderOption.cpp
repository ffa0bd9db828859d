/*
 * Converts the widget's choice to and from raw names and the core `Provider`.
 */
#include "Widget/ProviderOption.h"

namespace vesk {

std::string_view rawValue(ProviderOption option) { return option == ProviderOption::codex ? "codex" : "claude"; }

std::optional<ProviderOption> providerOptionFromRaw(std::string_view raw) {
  // The match is exact and case-sensitive: "Codex" gives no option.
  if (raw == "claude") return ProviderOption::claude;
  if (raw == "codex") return ProviderOption::codex;
  return std::nullopt;
}

std::string_view displayName(ProviderOption option) { return option == ProviderOption::codex ? "Codex" : "Claude"; }

Provider provider(ProviderOption option) { return option == ProviderOption::codex ? Provider::codex : Provider::claude; }

ProviderOption providerOption(Provider provider) {
  // A provider whose raw name matches no option becomes Claude.
  return providerOptionFromRaw(rawValue(provider)).value_or(ProviderOption::claude);
}

}  // namespace vesk
