/*
 * Supplies the text shown for disk growth when no history screen is provided, in one version for
 * active recording and one for paused recording.
 */
#include "App/Cleanup/DiskGrowthPlaceholder.h"

#include "Platform/StringTable.h"

namespace vesk::DiskGrowthPlaceholder {

std::vector<CleanupBlock> blocks(bool recording) {
  using Block = CleanupBlock;
  std::vector<Block> blocks{Block::textBlock(localized("Where is disk space going?"), Block::Font::headline)};
  // Each branch names exactly one block "state": the label while recording, but the explanation
  // below the label when paused.
  if (recording) {
    blocks.push_back(Block::labelBlock("clock", localized("Collecting the first measurements\u2026")).named("state"));
    blocks.push_back(Block::textBlock(localized("Recording starts shortly after launch while this computer is awake. "
                                                "Past disk usage cannot be reconstructed."),
                                      Block::Font::callout, Block::Tone::secondary));
  } else {
    blocks.push_back(Block::labelBlock("pause.circle", localized("Recording is paused. Saved history is kept.")));
    blocks.push_back(Block::textBlock(localized("Recording is off. Enable it to collect the first measurements."),
                                      Block::Font::body, Block::Tone::secondary)
                         .named("state"));
  }
  // Returned as a single column, so the spacing of 16 applies between these blocks and the caller
  // gets one block to place.
  return {Block::column(std::move(blocks), 16)};
}

}  // namespace vesk::DiskGrowthPlaceholder
