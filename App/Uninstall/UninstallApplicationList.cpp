/*
 * Turns the uninstall inventory and the view state into the blocks of the application list.
 * blocks() reads the model and the state anew on each call, filters and sorts through
 * applications(), and adds one row per result. Controls act through callbacks: the order picker
 * writes the state and asks for a redraw, while a row's button hands its application to the model.
 * The model and the state are held by pointer in those callbacks, so both must outlive the blocks.
 */
#include "App/Uninstall/UninstallApplicationList.h"

#include "App/Uninstall/UninstallModel.h"
#include "Core/Cleanup/CleanupSort.h"
#include "Core/Text/TextCase.h"
#include "Platform/StringTable.h"

namespace vesk::UninstallApplicationList {
namespace {

using Block = CleanupBlock;
using Font = CleanupBlock::Font;
using Tone = CleanupBlock::Tone;

// The button's callback keeps its own copy of the application, because the list it comes from is
// local to blocks() and gone by the time of a click. Whether the button is enabled is settled when
// the row is built, so a change in the model's busy state shows only after the blocks are built
// again.
Block applicationRow(const UninstallApplication& application, const UninstallContext& context) {
  UninstallModel* model = context.model;
  return Block::card({Block::column({Block::diskText(application.name).withWeight(Block::Weight::medium),
                                     Block::diskText(application.version, Font::caption, Tone::secondary),
                                     Block::diskText(application.url.string(), Font::caption, Tone::secondary)
                                         .selectableLines(0)},
                                    3)
                          .growing(),
                      Block::button(localized("Inspect related files"), !model->isBusy(),
                                    [model, application] { model->prepare(application); })
                          .named("inspect")},
                     10, 0.4)
      .topAligned()
      .named("application:" + application.id());
}

}  // namespace

// Without an inventory the result is empty, and an empty search keeps every application.
std::vector<UninstallApplication> applications(const std::optional<UninstallInventory>& inventory,
                                               const std::string& search, CleanupSortDirection direction,
                                               const std::string& locale) {
  std::vector<UninstallApplication> found;
  if (!inventory) return found;
  for (const UninstallApplication& application : inventory->applications) {
    if (search.empty() || TextCase::containsIgnoringCase(application.name, search, locale) ||
        TextCase::containsIgnoringCase(application.bundleIdentifier, search, locale))
      found.push_back(application);
  }
  // No application gets a sort key, so the order rests on the name, with the id settling equal
  // names.
  return CleanupSort::ordered(
      found, direction, [](const UninstallApplication&) { return std::optional<CleanupSortKey>(); },
      [](const UninstallApplication& application) { return application.name; },
      [](const UninstallApplication& application) { return application.id(); }, locale);
}

std::vector<CleanupBlock> blocks(const UninstallContext& context) {
  const UninstallModel& model = *context.model;
  UninstallViewState* state = context.state;
  std::vector<std::string> directions;
  // Titles follow the order of kCleanupSortDirections, so a picker index is also a position in
  // that array. The current direction is passed as its enum value, which therefore has to match
  // its position there.
  for (const CleanupSortDirection each : kCleanupSortDirections) directions.push_back(title(each));
  std::vector<Block> blocks{
      Block::row({Block::picker(localized("Order"), std::move(directions), static_cast<int>(state->direction), 240,
                                [state, redraw = context.redraw](int index) {
                                  // The state is changed before the redraw, so the rebuilt list
                                  // already uses the new direction.
                                  state->direction = kCleanupSortDirections[static_cast<std::size_t>(index)];
                                  redraw();
                                })
                      .named("order"),
                  Block::spacer()}),
      Block::textBlock(localized("Applications in standard installation folders"), Font::headline)};
  const auto& inventory = model.inventory();
  // The notice comes on top of the rows and does not replace them: what was found stays listed.
  if (inventory && !inventory->isComplete) {
    blocks.push_back(Block::labelBlock("exclamationmark.triangle",
                                       localized("The application list is incomplete. Some locations could not be "
                                                 "checked."),
                                       Font::body, Tone::orange)
                         .named("incomplete"));
  }
  const auto listed = applications(inventory, state->search, state->direction, context.locale);
  for (const UninstallApplication& application : listed) blocks.push_back(applicationRow(application, context));
  // With no inventory yet, neither rows nor this text appear, so an absent list is not mistaken
  // for a search without matches.
  if (inventory && listed.empty())
    blocks.push_back(
        Block::textBlock(localized("No matching applications found."), Font::body, Tone::secondary).named("empty"));
  return blocks;
}

}  // namespace vesk::UninstallApplicationList
