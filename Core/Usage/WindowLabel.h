#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace vesk::WindowLabel {

// The name of a limit window by its length: "Limit" (unknown), "Week" (10080), "%lld d",
// "%lld h", "%lld min"; localised, the number formatted for `locale`.
std::string forMinutes(std::optional<std::int64_t> minutes, const std::string& locale);
std::string forMinutes(std::optional<std::int64_t> minutes);  // the process locale

}  // namespace vesk::WindowLabel
