#pragma once
#include <optional>
#include <string>

namespace vesk {

class Defaults;
class Log;

// A setting of the suite shared with the widget host and vesk-hook, which may be unavailable
// (none): it then reads as absent and a write is dropped. A write that fails is logged, since
// the app's own state stays right and the shared copy catches up with the next change.
namespace SharedSetting {

std::optional<bool> boolValue(const Defaults* suite, const std::string& key);
void setBool(Defaults* suite, const std::string& key, bool value, const Log& log);

}  // namespace SharedSetting
}  // namespace vesk
