#pragma once
#include <string>
#include <vector>

#include "App/FileLists/CleanupBlock.h"
#include "App/FileLists/CleanupSortState.h"
#include "App/Uninstall/UninstallContext.h"
#include "Core/Uninstall/UninstallItem.h"
#include "Core/Uninstall/UninstallPlan.h"

// The plan review: the application about to be removed, why it cannot be (if so), the
// preview's notices and every related item with its checkbox, ordered by the user's choice.
// Only measured items without a reason can be ticked, and none while the plan is blocked.
namespace vesk::UninstallPlanReview {

// Size, Name, Last modified: `activity` stands for the last modification.
using ItemSort = CleanupSortState::Field;

std::vector<CleanupBlock> blocks(const UninstallPlan& plan, const UninstallContext& context);

// `items` in display order: measured before unmeasured by the chosen key (a modification at or
// before 1970 counts as none), then by the last path component, then by the full path.
std::vector<UninstallItem> orderedItems(const std::vector<UninstallItem>& items, ItemSort sort,
                                        CleanupSortDirection direction, const std::string& locale);

}  // namespace vesk::UninstallPlanReview
