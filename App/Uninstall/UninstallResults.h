#pragma once
#include <vector>

#include "App/FileLists/CleanupBlock.h"
#include "App/Uninstall/UninstallContext.h"
#include "Core/Uninstall/UninstallResult.h"

// Where removed things went and how to bring them back: the results screen of one removal, and
// the recovery records of earlier removals at the top of the application list.
namespace vesk::UninstallResults {

// The summary, one card per outcome, the extra recovery locations and the items left in place.
std::vector<CleanupBlock> blocks(const UninstallResult& result, const UninstallContext& context);

// "Show all recovery records" with a recovery folder, and the folded list of earlier records
// when there are any; nothing otherwise.
std::vector<CleanupBlock> recoverySection(const UninstallContext& context);

}  // namespace vesk::UninstallResults
