#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vesk {

class Defaults;

// The anonymous install count: headers that tell the update server one installation from
// another without telling who uses it. On unless the user turned it off.
namespace InstallCount {

inline constexpr const char* kEnabledKey = "sendsInstallCount";
inline constexpr const char* kIdentifierKey = "anonymousInstallID";

// "sendsInstallCount" when it is a Boolean; true otherwise (missing, or another type).
bool isEnabled(const Defaults& defaults);

// X-Vesk-Install (the identifier in lower case), X-Vesk-Version and X-Vesk-Build; none when the
// count is off. A missing or unreadable identifier is replaced by a new random one, stored in
// upper case.
std::vector<std::pair<std::string, std::string>> headers(Defaults& defaults);

}  // namespace InstallCount
}  // namespace vesk
