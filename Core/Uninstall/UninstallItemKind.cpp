/*
 * Maps an item kind to a fixed English title, then uses that title as the lookup key for the
 * localized text.
 */
#include "Core/Uninstall/UninstallItemKind.h"

#include "Platform/StringTable.h"

namespace vesk {

std::string_view englishTitle(UninstallItemKind kind) {
  switch (kind) {
    case UninstallItemKind::application: return "Application";
    case UninstallItemKind::cache: return "Caches";
    case UninstallItemKind::preferences: return "Settings";
    case UninstallItemKind::logs: return "Logs";
    case UninstallItemKind::savedState: return "Saved window state";
    case UninstallItemKind::data: return "Local application data";
    case UninstallItemKind::launchAgent: return "User startup item";
  }
  // Only a value outside the enumerators gets here, since the switch names each one.
  return "Application";
}

std::string title(UninstallItemKind kind) { return localized(englishTitle(kind)); }

}  // namespace vesk
