#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Core/Usage/Provider.h"

namespace vesk::PlanName {

// The usage multiplier in a plan text: the digits of the first "<digits>x" that ends a word
// ("Max 5x" → 5, "…_20x" → 20); none when there is none or it does not fit 64 bits.
std::optional<std::int64_t> multiplier(const std::optional<std::string>& plan);

// The top Claude plan: "ultra", or "max" with multiplier 20 (whole text, any case).
bool isClaudeUltra(const std::optional<std::string>& plan, std::optional<std::int64_t> multiplier);

// The plan badge of a provider header ("Ultra", "Max 5×", "Pro"); none for no or empty plan.
std::optional<std::string> display(Provider provider, const std::optional<std::string>& plan,
                                   std::optional<std::int64_t> multiplier);

}  // namespace vesk::PlanName
