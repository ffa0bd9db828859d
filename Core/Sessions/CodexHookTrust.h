#pragma once
#include <optional>
#include <string_view>

namespace vesk::CodexHookTrust {

// From Codex's reply to "hooks/list": how many of vesk-hook's hooks Codex has not trusted yet
// (their "trustStatus" is neither "trusted" nor "managed"). None for any other reply shape,
// an error reply included.
std::optional<int> untrustedHelperHooks(std::string_view reply);

}  // namespace vesk::CodexHookTrust
