#pragma once
#include <string>
#include <string_view>

namespace vesk {

// What one item of an uninstall plan is.
enum class UninstallItemKind { application, cache, preferences, logs, savedState, data, launchAgent };

// The English title, the key of the string table.
std::string_view englishTitle(UninstallItemKind kind);
// The title shown to the user, in the user's language.
std::string title(UninstallItemKind kind);

}  // namespace vesk
