#pragma once
#include <vector>

#include "App/FileLists/CleanupBlock.h"

namespace vesk {

// The "Disk growth" section while no history screen is given to the window: the screen's
// heading and its state before the first measurement.
namespace DiskGrowthPlaceholder {

std::vector<CleanupBlock> blocks(bool recording);

}  // namespace DiskGrowthPlaceholder

}  // namespace vesk
