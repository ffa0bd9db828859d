#pragma once
#include <optional>
#include <string>
#include <vector>

#include "App/FileLists/CleanupBlock.h"
#include "App/Uninstall/UninstallContext.h"
#include "Core/Uninstall/UninstallInventory.h"

// The application list below the search field: the order picker, the heading, the notice of an
// incomplete list, one row per application found and the empty-list text.
namespace vesk::UninstallApplicationList {

// The inventory's applications whose name or bundle identifier holds `search` (letter case
// ignored; the text is not trimmed), by name in `direction` (numbers by value), then by path.
std::vector<UninstallApplication> applications(const std::optional<UninstallInventory>& inventory,
                                               const std::string& search, CleanupSortDirection direction,
                                               const std::string& locale);

std::vector<CleanupBlock> blocks(const UninstallContext& context);

}  // namespace vesk::UninstallApplicationList
