#pragma once
#include <vector>

#include "App/FileLists/CleanupBlock.h"
#include "App/Cleanup/CleanupContext.h"

namespace vesk {

// The window's footer under every section: the disk growth note with the way to the cleanup
// section; the progress of a removal or a move; otherwise "Analyze", and in the cleanup section
// the selected size with "Move Selected to Trash…", or "Open Trash" after a move.
namespace CleanupFooter {

std::vector<CleanupBlock> blocks(const CleanupContext& context, CleanupSection section);

}  // namespace CleanupFooter

}  // namespace vesk
