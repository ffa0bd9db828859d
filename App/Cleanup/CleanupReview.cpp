/*
 * Turns a cleanup scan, or the result of a move, into CleanupBlock trees for display. Building the
 * blocks changes no state: the callbacks stored in them do that later, when the user ticks a
 * candidate, unfolds the list of locations or asks for a file to be revealed. The preview and the
 * result order their rows through the same sort state in the context, so a choice made in one also
 * applies to the other. The selection itself stays in the model, and each candidate row reads it
 * when built and again when clicked.
 */
#include "App/Cleanup/CleanupReview.h"

#include "App/Cleanup/CleanupModel.h"
#include "App/FileLists/CleanupSortControls.h"
#include "Core/Storage/StorageBlocks.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/AppLocale.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk::CleanupReview {
namespace {

using Block = CleanupBlock;
using Font = CleanupBlock::Font;
using Tone = CleanupBlock::Tone;

// The caller's format decides how precise the text is: the preview passes one with the day only,
// the result one with the time as well.
std::string lastActivity(Dates::Date date, const DateTimeFormat& format) {
  return LocaleFormat::fill(localized("Last activity: %@"), {format(date)});
}

// The sort controls of the candidates and of the result, which share one field and direction.
Block sortControls(const CleanupContext& context) {
  // Dereferenced without a test, so the context needs a sort state for results() and for a
  // preview() that has candidates; introduction() does without one.
  CleanupSortState* sort = context.sort;
  return CleanupSortControls::bound(sort->cleanupSort, &sort->cleanupSort, &sort->cleanupDirection,
                                    localized("Last activity"), context.redraw);
}

// Skipped and failed outcomes share the orange mark, so only the detail text tells them apart in
// the row. The path shown is where the file can be recovered, if that is known, and otherwise the
// candidate's original path.
Block outcomeRow(const CleanupOutcome& outcome, const CleanupContext& context, const DateTimeFormat& times) {
  const bool moved = outcome.status == CleanupOutcome::Status::moved;
  const CleanupCandidate& candidate = outcome.candidate;
  std::vector<Block> column{
      Block::labelBlock(moved ? "checkmark.circle" : "exclamationmark.circle", candidate.name())
          .withIconTone(moved ? Tone::green : Tone::orange)
          .withWeight(Block::Weight::medium),
      Block::textBlock(title(candidate.category), Font::caption, Tone::secondary),
      Block::textBlock(outcome.detail, Font::callout, Tone::secondary),
      Block::textBlock(lastActivity(candidate.lastUsed, times), Font::caption, Tone::secondary),
      Block::diskText(outcome.recoveryURL.value_or(candidate.url).string(), Font::caption, Tone::secondary)
          .selectableLines(0)};
  // Relies on the name label being the first entry of the column; a block put before it would get
  // the flag instead.
  column.front().fromDisk = true;
  if (outcome.recoveryURL) {
    // The function and the path are captured by value, so the button does not depend on the
    // outcome or the context still existing when it is pressed.
    column.push_back(Block::button(localized("Show in file manager"), true,
                                   [reveal = context.desktop.reveal, url = *outcome.recoveryURL] { reveal(url); })
                         .named("showRecovery"));
  }
  // Named after the original path even when a recovery path is displayed, so the name does not
  // depend on where the file went.
  return Block::card({Block::column(std::move(column), 4)}, 12, 0.4).named("outcome:" + candidate.url.string());
}

}  // namespace

std::string categorySymbol(CleanupCategory category) {
  switch (category) {
    case CleanupCategory::temporary:
      return "doc.badge.clock";
    case CleanupCategory::xcode:
      return "hammer";
    // Covers all remaining categories, so a newly added one gets this arrow without the compiler
    // pointing here.
    default:
      return "arrow.down.circle";
  }
}

std::vector<CleanupBlock> introduction(const CleanupContext& context) {
  std::vector<Block> blocks;
  for (const CleanupCategory category : kCleanupCategories) {
    // Xcode's build data has no place on Linux: the scan finds none, so it is not promised.
    if (category == CleanupCategory::xcode) continue;
    blocks.push_back(Block::column({Block::labelBlock(categorySymbol(category), title(category), Font::headline),
                                    Block::textBlock(impact(category), Font::body, Tone::secondary)},
                                   6));
  }
  // The 30 days and the quiet hour are fixed words in this text, not values read from the scan's
  // rules, so a change to those rules has to be repeated here and in the translations.
  blocks.push_back(Block::textBlock(
      localized("Temporary data and logs need at least 30 days without activity. Supported application caches need "
                "one quiet hour and a closed application. Shared /tmp is preview-only. Cloud-drive local downloads "
                "have a separate confirmation and stay in the cloud. Personal documents, browser profiles and saved "
                "passwords are kept."),
      Font::callout, Tone::secondary));
  blocks.push_back(Block::textBlock(
      localized("Activity checks cover apps in your account. Vesk does not request administrator access."),
      Font::callout, Tone::secondary));
  blocks.push_back(
      Block::button(localized("Open shared /tmp in the file manager"), true, [open = context.desktop.openFolder] {
        open("/tmp");
      }).named("openTmp"));
  blocks.push_back(Block::labelBlock("checkmark.shield",
                                     localized("Analyze first. Review the paths, select items, then confirm the move."),
                                     Font::callout));
  // Everything is wrapped in one outer column, as in results(), whereas preview() returns its
  // blocks side by side in the vector.
  return {Block::column(std::move(blocks), 18)};
}

// The parts are decided independently: interrupted files, incomplete locations and notices can
// each appear with or without candidates. Only the candidate list and the "nothing found" message
// exclude each other.
std::vector<CleanupBlock> preview(const CleanupScan& scan, const CleanupContext& context) {
  std::vector<Block> blocks;
  if (!scan.recoveryLocations.empty()) {
    std::vector<Block> column{
        Block::labelBlock("exclamationmark.triangle", localized("Files from an interrupted cleanup"), Font::headline,
                          Tone::orange),
        Block::textBlock(
            localized("These files are kept. Open their location in the file manager and move them back if needed."),
            Font::callout, Tone::secondary)};
    for (const auto& location : scan.recoveryLocations) {
      // A button whose label is the path: a path can be long, so the path is shown beside it.
      column.push_back(
          Block::row({Block::symbolButton("folder", localized("Show in file manager"), true,
                                          [reveal = context.desktop.reveal, location] { reveal(location); }),
                      Block::diskText(location.string(), Font::caption).selectableLines(0)})
              .named("recovery"));
    }
    blocks.push_back(Block::column(std::move(column), 8));
  }
  if (!scan.incompleteLocations.empty()) {
    blocks.push_back(Block::labelBlock("exclamationmark.triangle", localized("Analysis is incomplete"), Font::headline,
                                       Tone::orange));
    blocks.push_back(
        Block::textBlock(localized("Some locations could not be fully inspected. These results do not mean "
                                   "that your disk has no data to clean up."),
                         Font::body, Tone::secondary));
    std::vector<Block> paths;
    for (const auto& location : scan.incompleteLocations)
      paths.push_back(Block::diskText(location.string(), Font::caption, Tone::secondary).selectableLines(0));
    CleanupContext::Folds* folds = context.folds;
    // The folds are optional. Without them the list of locations is built closed and its callback
    // does nothing. With them, the key "incomplete" being in the set means open, so the state
    // survives a rebuild of the blocks.
    const bool open = folds && folds->contains("incomplete");
    blocks.push_back(
        Block::disclosure(
            open,
            [folds, redraw = context.redraw](bool expand) {
              // The callback keeps the raw pointer, so the set must outlive the blocks built here.
              if (!folds) return;
              if (expand)
                folds->insert("incomplete");
              else
                folds->erase("incomplete");
              // The open flag was passed as a plain value when the block was built, so the new
              // state only shows once the blocks are built again.
              redraw();
            },
            {Block::row({Block::textBlock(localized("Locations not fully inspected")), Block::spacer(),
                         Block::textBlock(LocaleFormat::integer(
                             static_cast<std::int64_t>(scan.incompleteLocations.size()), context.locale))})},
            {Block::column(std::move(paths), 6)})
            .named("incompleteLocations"));
  }
  if (!scan.candidates.empty()) {
    // The total leaves out protected candidates although they are listed below. With a movable
    // candidate of 300 bytes and a protected one of 200, it shows 300; if all of them are
    // protected, it shows zero above a list that is not empty.
    blocks.push_back(Block::row({Block::textBlock(localized("Estimated data size"), Font::headline), Block::spacer(),
                                 Block::textBlock(MetricFormat::fileBytes(movableBytes(scan), context.locale), Font::title3)
                                     .withDigits()
                                     .named("estimatedSize")}));
    blocks.push_back(Block::textBlock(localized("Sizes are estimates. Shared file copies can affect disk usage. Moving "
                                                "files to Trash does not free disk space yet."),
                                      Font::callout, Tone::secondary));
    blocks.push_back(sortControls(context));
    blocks.push_back(
        Block::textBlock(localized("All cleanup categories, sorted together"), Font::caption, Tone::secondary));
    // Built once before the loop and shared by the rows.
    const DateTimeFormat days("yMMMd", context.locale);
    for (const CleanupCandidate& candidate : context.sort->orderedCandidates(scan.candidates, context.locale))
      blocks.push_back(candidateRow(candidate, context, days));
  } else {
    // The plain "nothing found" is only said when every location was inspected. Otherwise the
    // message is limited to the inspected part, in keeping with the warning above it.
    blocks.push_back(
        scan.incompleteLocations.empty()
            ? Block::labelBlock("info.circle", localized("No eligible data found in the supported locations."),
                                Font::headline)
            : Block::textBlock(localized("No eligible items found in the inspected part."), Font::headline));
    blocks.push_back(Block::textBlock(
        localized("Recent, active or unsupported files are kept."), Font::body,
        Tone::secondary));
  }
  for (const std::string& notice : scan.notices)
    blocks.push_back(Block::labelBlock("info.circle", notice, Font::callout, Tone::secondary).named("notice"));
  return blocks;
}

// The row reflects the model at the moment it is built: the tick, and whether its controls are
// enabled, do not follow later changes by themselves. The callback holds the model by pointer, so
// the model must outlive the row.
CleanupBlock candidateRow(const CleanupCandidate& candidate, const CleanupContext& context, const DateTimeFormat& days) {
  CleanupModel* model = context.model;
  const bool isProtected = candidate.protectionReason.has_value();
  std::vector<Block> label{
      Block::diskText(candidate.name()).withWeight(Block::Weight::medium),
      Block::textBlock(title(candidate.category), Font::caption, Tone::secondary),
      Block::diskText(candidate.url.string(), Font::caption, Tone::secondary).selectableLines(2),
      Block::textBlock(lastActivity(candidate.lastUsed, days), Font::caption, Tone::secondary)};
  if (candidate.protectionReason)
    label.push_back(Block::textBlock(*candidate.protectionReason, Font::callout, Tone::orange).named("protection"));
  // Protection wins over the selection: a protected candidate is drawn unticked even if its id is
  // in the selected set.
  const bool checked = !isProtected && model->selectedIDs().contains(candidate.id);
  return Block::card({Block::toggle(
                          checked, !model->isBusy() && !isProtected,
                          [model, id = candidate.id, isProtected](bool on) {
                            // The toggle is already disabled for a protected candidate; this keeps
                            // its id out of the selection even if the callback is invoked anyway.
                            if (isProtected) return;
                            // Copies the selection as it is at the click, not as it was when the
                            // row was built. If rows A and B were built with nothing selected and
                            // the user ticks A, then B, the second click starts from {A} and
                            // stores {A, B}; a set captured at build time would lose A.
                            auto ids = model->selectedIDs();
                            if (on)
                              ids.insert(id);
                            else
                              ids.erase(id);
                            model->setSelectedIDs(std::move(ids));
                          },
                          std::move(label))
                          .named("select"),
                      Block::spacer(8),
                      Block::textBlock(MetricFormat::fileBytes(candidate.estimatedBytes, context.locale))
                          .withDigits()
                          .named("size"),
                      Block::symbolButton("folder", localized("Show in file manager"), !model->isBusy(),
                                          [reveal = context.desktop.reveal, url = candidate.url] { reveal(url); })
                          .named("reveal")},
                     12, 0.4)
      .topAligned()
      .keyed(candidate.id.text())
      .named("candidate:" + candidate.url.string());
}

// Shows two independent figures: the estimated size of what was moved, and the free space measured
// on each volume before and after. They need not agree, which the texts around them explain.
std::vector<CleanupBlock> results(const CleanupResult& result, const CleanupContext& context) {
  const std::string& locale = context.locale;
  std::int64_t moved = 0, skipped = 0, failed = 0;
  for (const CleanupOutcome& outcome : result.outcomes) {
    // Each outcome has one status and raises one counter. There is no default, so a new status
    // would be left out of the three totals until it gets a case here.
    switch (outcome.status) {
      case CleanupOutcome::Status::moved:
        ++moved;
        break;
      case CleanupOutcome::Status::skipped:
        ++skipped;
        break;
      case CleanupOutcome::Status::failed:
        ++failed;
        break;
    }
  }
  std::vector<Block> blocks{
      Block::textBlock(localized("Cleanup result"), Font::headline),
      Block::row({resultCount(localized("Moved"), moved, locale), resultCount(localized("Skipped"), skipped, locale),
                  resultCount(localized("Failed"), failed, locale), Block::spacer()},
                 24),
      Block::infoRow(localized("Estimated size moved to Trash"), MetricFormat::fileBytes(result.movedBytes(), locale)),
      Block::labelBlock("trash",
                        localized("Files in Trash still take up space. Empty Trash yourself only when you no longer "
                                  "need them."),
                        Font::callout, Tone::secondary)};
  for (const CleanupVolumeChange& change : result.volumeChanges) {
    std::vector<Block> column{Block::diskText(change.volume.name, Font::headline)};
    // A volume named by its mount point (every Linux volume) is named once.
    if (change.volume.url.string() != change.volume.name)
      column.push_back(Block::diskText(change.volume.url.string(), Font::caption, Tone::secondary));
    // Tests whether the readings exist, not their values: a measured zero still counts as a
    // reading. Both are needed, because the lines below dereference them and subtract one from the
    // other.
    if (!change.before || !change.after) {
      column.push_back(
          Block::textBlock(localized("Free disk space could not be measured."), Font::callout, Tone::secondary));
    } else {
      column.push_back(Block::infoRow(localized("Disk free before"), MetricFormat::fileBytes(*change.before, locale)));
      column.push_back(Block::infoRow(localized("Disk free after"), MetricFormat::fileBytes(*change.after, locale)));
      column.push_back(Block::infoRow(localized("Observed free-space change"),
                                      freeSpaceChange(*change.before, *change.after, locale))
                           .named("freeSpaceChange"));
    }
    blocks.push_back(Block::column(std::move(column), 6).named("volume"));
  }
  blocks.push_back(Block::textBlock(localized("Other apps and the system can also change free space during cleanup."),
                                    Font::caption, Tone::secondary));
  blocks.push_back(sortControls(context));
  // The format adds hour and minute to the day that the preview shows.
  const DateTimeFormat times("yMMMdjm", AppLocale::processLocale());
  for (const CleanupOutcome& outcome : context.sort->orderedOutcomes(result, locale))
    blocks.push_back(outcomeRow(outcome, context, times));
  return {Block::column(std::move(blocks), 14)};
}

// The title passed in also becomes part of the block's name. results() passes it already
// localized, so the name varies with the language.
CleanupBlock resultCount(const std::string& title, std::int64_t count, const std::string& locale) {
  return Block::column({Block::textBlock(LocaleFormat::integer(count, locale), Font::title2).withDigits(),
                        Block::textBlock(title, Font::callout, Tone::secondary)},
                       2)
      .named("count:" + title);
}

// Protected candidates are skipped because they cannot be selected. The addition stops at the
// largest 64-bit value instead of wrapping round to a small total: with 10 bytes left below that
// limit, adding 20 gives the limit.
std::uint64_t movableBytes(const CleanupScan& scan) {
  std::uint64_t total = 0;
  for (const CleanupCandidate& candidate : scan.candidates) {
    if (candidate.protectionReason) continue;
    total = StorageBlocks::saturatingAdd(total, candidate.estimatedBytes);
  }
  return total;
}

// The comparison comes first because the values are unsigned, and subtracting the larger from the
// smaller would wrap to a huge number. From 500 to 450 the second line formats 50 behind a minus
// sign; equal values take the first line and give a plus sign with zero bytes.
std::string freeSpaceChange(std::uint64_t before, std::uint64_t after, const std::string& locale) {
  if (after >= before) return "+" + MetricFormat::fileBytes(after - before, locale);
  return "\u2212" + MetricFormat::fileBytes(before - after, locale);
}

}  // namespace vesk::CleanupReview
