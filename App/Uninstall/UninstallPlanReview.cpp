/*
 * Describes a plan as a list of display blocks, from the application's name and any blocking
 * reason down to the items and the consent box. The blocks are a snapshot of the model and view
 * state, so they must be built again after a change. Ticks and consent go back through the model's
 * setters, while the sort choice is written to the view state. Callbacks hold plain pointers to
 * both, which must therefore outlive the blocks.
 */
#include "App/Uninstall/UninstallPlanReview.h"

#include "App/FileLists/CleanupSortControls.h"
#include "App/Uninstall/UninstallModel.h"
#include "Core/Cleanup/CleanupSort.h"
#include "Core/System/MetricFormat.h"
#include "Platform/StringTable.h"

namespace vesk::UninstallPlanReview {
namespace {

using Block = CleanupBlock;
using Font = CleanupBlock::Font;
using Tone = CleanupBlock::Tone;

// Apple's article on the uninstallers of system components.
constexpr const char* kSystemComponentsArticle = "https://support.apple.com/en-gb/102610";

// Must agree with the model's rule of the same name: a box enabled here for an item the model
// rejects could be ticked without effect.
bool selectable(const UninstallItem& item) { return item.snapshot && !item.reason; }

std::optional<CleanupSortKey> sortKey(const UninstallItem& item, ItemSort sort) {
  // There is no size or date to compare for an unmeasured item.
  if (!item.snapshot) return std::nullopt;
  switch (sort) {
    case ItemSort::size:
      return CleanupSortKey::size(item.snapshot->bytes);
    case ItemSort::name:
      // No item gets a key, so name and path alone decide and measured and unmeasured items are
      // not kept apart.
      return std::nullopt;
    case ItemSort::activity:
      // Uses the modification time of the item's root entry, not the latest one among the files
      // inside it.
      return CleanupSortKey::validDate(Dates::Date(std::chrono::seconds(item.snapshot->root().modified.seconds)));
  }
  return std::nullopt;
}

// The box shows the tick from selectedIDs(), but can be changed only while the model is not busy,
// the plan is not blocked and the item is selectable. A measured item with a reason thus shows its
// size, the reason in orange and a disabled box. The callbacks copy the id and path, so they do
// not depend on `item` after this returns.
Block itemRow(const UninstallItem& item, bool blocked, const UninstallContext& context) {
  UninstallModel* model = context.model;
  const bool busy = model->isBusy();
  std::vector<Block> label{Block::textBlock(title(item.kind)).withWeight(Block::Weight::medium),
                           Block::diskText(item.url.string(), Font::caption, Tone::secondary).selectableLines(0)};
  if (item.reason) label.push_back(Block::diskText(*item.reason, Font::caption, Tone::orange).named("reason"));
  Block size = item.snapshot ? Block::textBlock(MetricFormat::fileBytes(item.snapshot->bytes, context.locale)).withDigits()
                             : Block::textBlock(localized("Not measured"), Font::body, Tone::secondary);
  return Block::card({Block::toggle(model->selectedIDs().contains(item.id), !busy && selectable(item) && !blocked,
                                    [model, id = item.id](bool on) { model->setSelected(id, on); }, std::move(label))
                          .growing(),
                      size.named("size"),
                      Block::symbolButton("folder", localized("Show in file manager"), !busy,
                                          [reveal = context.desktop.reveal, url = item.url] { reveal(url); })
                          .named("reveal")},
                     10, 0.4)
      .topAligned()
      .named("item:" + item.id.text());
}

}  // namespace

// The full path settles the order of items that share a name, such as `.config/tool` and
// `.cache/tool`, which would otherwise compare equal.
std::vector<UninstallItem> orderedItems(const std::vector<UninstallItem>& items, ItemSort sort,
                                        CleanupSortDirection direction, const std::string& locale) {
  return CleanupSort::ordered(
      items, direction, [sort](const UninstallItem& item) { return sortKey(item, sort); },
      [](const UninstallItem& item) { return item.url.filename().string(); },
      [](const UninstallItem& item) { return item.url.string(); }, locale);
}

std::vector<CleanupBlock> blocks(const UninstallPlan& plan, const UninstallContext& context) {
  UninstallModel* model = context.model;
  UninstallViewState* state = context.state;
  const bool busy = model->isBusy();
  const bool blocked = plan.blockingReason.has_value();
  std::vector<Block> blocks{Block::diskText(plan.application.name, Font::headline).named("application")};
  if (blocked) {
    blocks.push_back(Block::labelBlock("exclamationmark.triangle", *plan.blockingReason, Font::body, Tone::orange)
                         .named("blockingReason"));
    // The label's text comes from the plan, not from the string table, so it is marked by hand.
    // This has to stay directly after the push, while back() is still that label.
    blocks.back().fromDisk = true;
    blocks.push_back(Block::button(localized("Show application in the file manager"), true,
                                   [reveal = context.desktop.reveal, url = plan.application.url] { reveal(url); })
                         .named("showApplication"));
    blocks.push_back(Block::button(localized("How to uninstall system components"), true,
                                   [open = context.desktop.openLink] { open(QUrl(kSystemComponentsArticle)); })
                         .named("systemComponents"));
  }
  for (const std::string& notice : plan.notices)
    blocks.push_back(Block::diskText(notice, Font::callout, Tone::secondary).named("notice"));
  if (plan.application.hasLoginItems)
    blocks.push_back(Block::button(localized("Open autostart folder"), true, context.desktop.openLoginItems)
                         .named("openLoginItems"));
  // A blocked plan offers neither the bulk selection nor the sort controls; its items are still
  // listed below with disabled boxes.
  if (!blocked) {
    // Includes the application when it is selectable. That matters because setSelectedIDs()
    // replaces the whole selection, and canConfirm() is false without the application.
    std::set<Uuid> verified;
    for (const UninstallItem& item : plan.items)
      if (selectable(item)) verified.insert(item.id);
    blocks.push_back(Block::button(localized("Select verified related items"), !busy,
                                   [model, verified] { model->setSelectedIDs(verified); })
                         .named("selectVerified"));
    // Sorting changes only the view state, for which the model sends no signal, hence the explicit
    // redraw.
    blocks.push_back(CleanupSortControls::bound(state->itemSort, &state->itemSort, &state->direction,
                                                localized("Last modified"), context.redraw));
  }
  // Sorts a copy for display; the plan keeps its own order, which selected() follows.
  for (const UninstallItem& item : orderedItems(plan.items, state->itemSort, state->direction, context.locale))
    blocks.push_back(itemRow(item, blocked, context));
  // Depends on the current ticks, not on what the plan contains: the box appears once a data or
  // preferences item is ticked and goes when the last one is unticked.
  if (model->requiresDataAcknowledgement()) {
    blocks.push_back(
        Block::toggle(model->acknowledgedLocalData(), !busy,
                      [model](bool on) { model->setAcknowledgedLocalData(on); },
                      {Block::textBlock(localized("I also want to remove the selected local data and settings, "
                                                  "including offline content."))})
            .named("acknowledgeData"));
  }
  blocks.push_back(Block::textBlock(
      localized("Other files may exist in custom or shared locations. Unchecked and protected items remain in place."),
      Font::caption, Tone::secondary));
  return blocks;
}

}  // namespace vesk::UninstallPlanReview
