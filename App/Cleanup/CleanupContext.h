#pragma once
#include <functional>
#include <set>
#include <string>

#include "App/FileLists/CleanupDesktop.h"
#include "App/Cleanup/CleanupSection.h"

namespace vesk {

class CleanupModel;
struct CleanupSortState;

// What every section of the cleanup window reads and calls. The pointers belong to the window
// and outlive the blocks made from them.
struct CleanupContext {
  using Folds = std::set<std::string>;  // the keys of unfolded disclosures

  CleanupModel* model = nullptr;
  CleanupSortState* sort = nullptr;
  std::string locale;  // the window's: byte counts, numbers, name order
  CleanupDesktop desktop;
  Folds* folds = nullptr;  // the window's unfolded disclosures
  std::function<void(CleanupSection)> showSection;
  std::function<void()> redraw;            // after a change of view state (a sort picker, a fold)
  std::function<bool()> historyRecording;  // whether the disk growth history records
};

}  // namespace vesk
