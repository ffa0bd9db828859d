#pragma once
#include <string>

#include "Core/Usage/ClaudeLimits.h"
#include "Core/Usage/ProviderReading.h"
#include "Platform/Dates.h"

namespace vesk {

namespace ClaudeStatusLine {

// The Claude reading of stored limits: "claude-5h", "claude-7d", then one "claude-7d-<key>"
// window per model key in key order. A window whose reset time is not after `now` has
// started afresh and reads 0 % without a reset time. observedAt is the capture time.
ProviderReading reading(const ClaudeLimits& limits, Dates::Date now);

// "oauth_apps" → "Oauth Apps".
std::string modelDisplayName(const std::string& key);

}  // namespace ClaudeStatusLine

}  // namespace vesk
