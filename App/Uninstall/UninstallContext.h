#pragma once
#include <functional>
#include <string>

#include "App/FileLists/CleanupSortState.h"
#include "App/Uninstall/UninstallDesktop.h"
#include "Core/Cleanup/CleanupSortDirection.h"

namespace vesk {

class UninstallModel;

// The uninstaller window's own state: kept while the window lives, saved nowhere.
struct UninstallViewState {
  std::string search;
  // One order for the application list and the plan's items.
  CleanupSortDirection direction = CleanupSortDirection::ascending;
  // The plan's items by size, name or last modification (`activity`).
  CleanupSortState::Field itemSort = CleanupSortState::Field::size;
  bool recoveriesExpanded = false;
};

// What the screens of the uninstaller window read and act on.
struct UninstallContext {
  UninstallModel* model = nullptr;  // required
  UninstallDesktop desktop;
  std::string locale;                 // of byte counts and the name order
  UninstallViewState* state = nullptr;  // required
  std::function<void()> redraw;       // after a change of the view's own state
};

}  // namespace vesk
