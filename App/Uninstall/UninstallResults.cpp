/*
 * Turns a removal's result, and separately the records of earlier removals, into display blocks.
 * blocks() puts the error and general notes first, then a card for each outcome, then extra
 * locations and the items that remain. recoverySection() needs no result and reads the records
 * from the model. Neither moves or restores anything: the buttons only show places in the file
 * manager, and the user does the rest by hand.
 */
#include "App/Uninstall/UninstallResults.h"

#include <algorithm>

#include "App/Uninstall/UninstallModel.h"
#include "Platform/StringTable.h"

namespace vesk::UninstallResults {
namespace {

using Block = CleanupBlock;
using Font = CleanupBlock::Font;
using Tone = CleanupBlock::Tone;
using Status = UninstallOutcome::Status;

// `english` is the lookup text for localized(), so it must match the string table's entry.
Block heading(const char* english) {
  return Block::textBlock(localized(english), Font::caption).withWeight(Block::Weight::medium);
}

// Paths are shown as they are and never go through localized().
Block path(const std::string& text, Tone tone = Tone::secondary) {
  return Block::diskText(text, Font::caption, tone).selectableLines(0);
}

// The path is taken by value and moved into the callback, so the button keeps working after the
// result it came from has been replaced.
Block revealButton(const UninstallContext& context, const char* english, std::filesystem::path url, bool enabled) {
  return Block::button(localized(english), enabled, [reveal = context.desktop.reveal, url = std::move(url)] {
    reveal(url);
  });
}

// Shows what happened to one item. Only the moved status gets the check mark; the others,
// unverified included, get the warning triangle. The original location is always given, while the
// recovery path and the two buttons appear only when a recovery location is known.
Block outcomeCard(const UninstallOutcome& outcome, const UninstallContext& context) {
  const bool busy = context.model->isBusy();
  Block detail = Block::labelBlock(outcome.status == Status::moved ? "checkmark.circle" : "exclamationmark.triangle",
                                   outcome.detail)
                     .named("detail");
  detail.fromDisk = true;
  std::vector<Block> column{detail};
  if (outcome.status == Status::unverified) {
    // The advice depends on whether there is a path to check: with one the user is sent to it,
    // without one to the Trash.
    column.push_back(
        Block::textBlock(localized(outcome.recoveryURL
                                       ? "The final location is unverified. Check the shown recovery path in the file "
                                         "manager before taking further action."
                                       : "The item moved, but its final location is unknown. Check Trash manually "
                                         "before taking further action."),
                         Font::caption, Tone::orange)
            .named("unverified"));
  }
  column.push_back(heading("Original location"));
  column.push_back(path(outcome.item.url.string()));
  if (outcome.recoveryURL) {
    column.push_back(heading("Recovery location"));
    column.push_back(path(outcome.recoveryURL->string()));
    column.push_back(
        revealButton(context, "Show recovery location", *outcome.recoveryURL, !busy).named("showRecovery"));
    // Opens the parent folder because the item has left its original place: for `/opt/tool` the
    // button shows `/opt`.
    column.push_back(
        revealButton(context, "Show original folder", outcome.item.url.parent_path(), !busy).named("showOriginal"));
  }
  return Block::card({Block::column(std::move(column), 4).growing()}, 10, 0.4)
      .named("outcome:" + outcome.item.url.string());
}

// Tells whether an outcome with a recovery location is a settings item (`preferences` true) or of
// another kind (false). A moved application with a location counts for false only; an outcome
// without a location counts for neither.
bool anyRecovery(const UninstallResult& result, bool preferences) {
  return std::any_of(result.outcomes.begin(), result.outcomes.end(), [preferences](const UninstallOutcome& outcome) {
    return outcome.recoveryURL && (outcome.item.kind == UninstallItemKind::preferences) == preferences;
  });
}

}  // namespace

// An error does not end the page: outcomes reached before it are still shown. For an application
// and a settings item that both have recovery locations, the order is title, Trash note, restore
// note, settings note and then two cards.
std::vector<CleanupBlock> blocks(const UninstallResult& result, const UninstallContext& context) {
  std::vector<Block> blocks{Block::textBlock(localized("Uninstall result"), Font::headline)};
  if (result.error) {
    blocks.push_back(
        Block::labelBlock("exclamationmark.triangle", *result.error, Font::body, Tone::orange).named("resultError"));
    blocks.back().fromDisk = true;
  }
  // Appends to `blocks` by reference, so the order of the calls below is the order on screen.
  const auto note = [&blocks](const char* english, const char* name) {
    blocks.push_back(Block::textBlock(localized(english), Font::callout, Tone::secondary).named(name));
  };
  note("Moving files to Trash does not free all space until Trash is emptied separately.", "trashNote");
  if (!result.stoppedJobs.empty())
    note("Selected startup jobs were stopped. If you restore their files, sign in again to enable them.",
         "stoppedJobs");
  if (anyRecovery(result, false))
    note("To restore an item from Trash, move it in the file manager to the original location shown below. Keep any "
         "existing item at that location.",
         "restoreNote");
  // Settings have a note of their own because they are copied back from a backup, while other
  // items are moved back from the Trash. Both notes can appear together.
  if (anyRecovery(result, true))
    note("Settings backups require manual recovery. Show the backup in the file manager and copy it to the original "
         "location shown below. Keep any existing item there.",
         "settingsNote");
  for (const UninstallOutcome& outcome : result.outcomes) blocks.push_back(outcomeCard(outcome, context));
  // These locations are not tied to an outcome, so they are listed without an original path.
  if (!result.extraRecoveryLocations.empty()) {
    blocks.push_back(Block::textBlock(localized("Additional recovery locations need manual review in the file manager."),
                                      Font::callout, Tone::orange)
                         .named("extraNote"));
    for (const auto& location : result.extraRecoveryLocations) {
      blocks.push_back(path(location.string(), Tone::primary).named("extraLocation"));
      blocks.push_back(revealButton(context, "Show recovery location", location, true).named("showExtra"));
    }
  }
  const auto remaining = result.remainingItems();
  if (!remaining.empty()) {
    blocks.push_back(Block::textBlock(localized("Items not moved to Trash. Review their paths before another attempt."),
                                      Font::body, Tone::orange)
                         .named("remainingNote"));
    for (const UninstallItem& item : remaining) blocks.push_back(path(item.url.string()).named("remaining"));
  }
  return blocks;
}

// The button for the records folder depends only on that folder being configured, so it is there
// even when no record was loaded or the records could not be read. With neither a folder nor
// records the list is empty.
std::vector<CleanupBlock> recoverySection(const UninstallContext& context) {
  const UninstallModel& model = *context.model;
  std::vector<Block> blocks;
  if (const auto& root = model.recoveryRoot())
    blocks.push_back(revealButton(context, "Show all recovery records", *root, true).named("showRecords"));
  // Avoids a disclosure with nothing but its explanations inside.
  if (model.recoveries().empty()) return blocks;
  // The limit of 100 is only stated in this text, not applied here: the loop below shows whatever
  // records the model holds.
  std::vector<Block> content{
      Block::textBlock(localized("Up to 100 recent recovery records are shown. Older records remain in the recovery "
                                 "folder."),
                       Font::caption),
      Block::textBlock(localized("Recovery records show the last recorded location. Its current identity is "
                                 "unverified; inspect it manually in the file manager."),
                       Font::caption, Tone::orange)};
  // The application's name appears once per record and is followed by five blocks for each entry,
  // so a record with two entries adds 11 blocks.
  for (const UninstallRecoveryRecord& record : model.recoveries()) {
    content.push_back(Block::diskText(record.application).withWeight(Block::Weight::medium).named("record"));
    for (const auto& entry : record.entries) {
      content.push_back(heading("Original location"));
      content.push_back(path(entry.original, Tone::primary));
      content.push_back(heading("Recovery location"));
      content.push_back(path(entry.current));
      content.push_back(revealButton(context, "Show recovery location", entry.current, true).named("showEntry"));
    }
  }
  UninstallViewState* state = context.state;
  // Whether the section is open is kept in the view state, so it survives rebuilding the blocks.
  // The model does not signal this change, so the callback must ask for the redraw itself, after
  // storing the new value.
  blocks.push_back(Block::disclosure(
                       state->recoveriesExpanded,
                       [state, redraw = context.redraw](bool expand) {
                         state->recoveriesExpanded = expand;
                         redraw();
                       },
                       {Block::textBlock(localized("Previous recovery locations"))}, {Block::column(std::move(content), 4)})
                       .named("previousRecoveries"));
  return blocks;
}

}  // namespace vesk::UninstallResults
