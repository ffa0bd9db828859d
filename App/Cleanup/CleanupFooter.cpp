/*
 * Builds the footer row from the model's state at the moment of the call and keeps nothing between
 * calls. The history section is handled first, then a running removal or move, then the analyze
 * buttons. Those call back into the model, which checks its state again, so a click that comes too
 * late has no effect.
 */
#include "App/Cleanup/CleanupFooter.h"

#include "App/Cleanup/CleanupModel.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk::CleanupFooter {
namespace {

using Block = CleanupBlock;
using Font = CleanupBlock::Font;
using Tone = CleanupBlock::Tone;

std::vector<Block> busy(const char* english) {
  return {Block::spinner(), Block::textBlock(localized(english), Font::body, Tone::secondary).named("progress"),
          Block::spacer()};
}

}  // namespace

std::vector<CleanupBlock> blocks(const CleanupContext& context, CleanupSection section) {
  CleanupModel* model = context.model;
  // Tested before the running work, so this note stays during a move and only its button is
  // disabled.
  if (section == CleanupSection::history) {
    const bool recording = !context.historyRecording || context.historyRecording();
    return {Block::textBlock(localized(recording ? "History is measured automatically in small steps."
                                                 : "Recording is paused. Saved history is kept."),
                             Font::callout, Tone::secondary),
            Block::spacer(),
            Block::button(localized("Review cleanup candidates"), !model->isBusy(), [show = context.showSection] {
              show(CleanupSection::cleanup);
            }).named("reviewCleanup")};
  }
  // A removal leaves the phase at ready or finished, so it needs its own test beside the phase.
  if (model->iCloudActionInProgress()) return busy("Asking the system to remove the local download\u2026");
  if (model->phase() == CleanupModel::Phase::cleaning) return busy("Checking and moving selected items\u2026");
  // A finished move drops the scan but leaves a result, so the label reads "Analyze Again". During
  // an analysis both are empty and it reads "Analyze", disabled.
  const bool fresh = !model->scan() && !model->result();
  std::vector<Block> footer{
      Block::button(localized(fresh ? "Analyze" : "Analyze Again"), !model->isBusy(), [model] { model->analyze(); })
          .named("analyze"),
      Block::spacer()};
  if (section == CleanupSection::cleanup && model->scan()) {
    footer.push_back(Block::textBlock(LocaleFormat::fill(localized("Selected: %@"),
                                                         {MetricFormat::fileBytes(model->selectedBytes(), context.locale)}),
                                      Font::body, Tone::secondary)
                         .named("selected"));
    // Only asks for the confirmation; files move after cleanConfirmed().
    footer.push_back(Block::button(localized("Move Selected to Trash\u2026"),
                                   !model->selectedCandidates().empty() && !model->isBusy(),
                                   [model] { model->requestConfirmation(); })
                         .prominentStyle()
                         .named("moveSelected"));
  } else if (model->result()) {
    footer.push_back(Block::button(localized("Open Trash"), true, context.desktop.openTrash).named("openTrash"));
  }
  return footer;
}

}  // namespace vesk::CleanupFooter
