/*
 * Builds the block list for the cloud-drive section from the model's last analysis. blocks()
 * starts with the explanation, adds a running removal and the outcome of the previous one, and
 * then branches on whether a summary exists and on its status. A partial or complete summary goes
 * through summaryBlock(), which adds the counts, the sort picker and one fileRow() per confirmed
 * copy. Nothing is stored here: the buttons call the model or the desktop functions, and the sort
 * picker writes to the sort state in the context.
 */
#include "App/Cleanup/CloudDriveSection.h"

#include "App/Cleanup/CleanupModel.h"
#include "App/FileLists/CleanupSortControls.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/AppLocale.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk::CloudDriveSection {
namespace {

using Block = CleanupBlock;
using Font = CleanupBlock::Font;
using Tone = CleanupBlock::Tone;
using Status = ICloudStorageStatus;

// Shared by two cases: the model has no summary because the check was unavailable, or it has one
// whose status says so.
const char* const kUnchecked = "Cloud-drive file status could not be checked.";

// The counts come from `summary`, but the sorting below reads the model's own copy, so callers
// have to pass the summary that the model currently holds.
std::vector<Block> summaryBlock(const ICloudStorageSummary& summary, const CleanupContext& context) {
  const std::string& locale = context.locale;
  std::vector<Block> blocks{
      Block::infoRow(localized("Uploaded and downloaded locally"),
                     LocaleFormat::integer(summary.confirmedLocalCount, locale)),
      Block::infoRow(localized("Local size of confirmed copies"),
                     MetricFormat::fileBytes(summary.confirmedLocalAllocatedBytes, locale)),
      Block::infoRow(localized("Cloud-only files"), LocaleFormat::integer(summary.cloudOnlyCount, locale)),
      Block::infoRow(localized("Files with unverified status"), LocaleFormat::integer(summary.unknownCount, locale)),
      Block::textBlock(
          localized("Only files marked by the system as uploaded, current and locally stored are confirmed. "
                    "Status is a snapshot; unknown files are not treated as backed up. Only the standard "
                    "cloud-drive location is checked."),
          Font::callout, Tone::secondary),
      Block::textBlock(localized("Local copies confirmed in the cloud drive (up to 100)"), Font::headline)};
  CleanupSortState* sort = context.sort;
  const std::optional<ICloudStorageSummary>& shown = context.model->iCloud();
  // Decides whether the picker offers the modification time. Without that data the choice is left
  // out, and effectiveCloudSort() supplies the field to show.
  const bool activity = CleanupSortState::cloudActivityAvailable(shown);
  // The picker reads the field as shown and writes the stored one.
  blocks.push_back(CleanupSortControls::bound(
      sort->effectiveCloudSort(shown), &sort->iCloudSort, &sort->iCloudDirection,
      activity ? std::optional<std::string>(localized("Modified")) : std::nullopt, context.redraw));
  // Made once and passed to each row, so the loop does not build a formatter per file. It follows
  // the process locale, while the numbers follow the context's.
  const DateTimeFormat times("yMMMdjm", AppLocale::processLocale());
  for (const ICloudLocalCandidate& candidate : sort->orderedCloud(shown, locale))
    blocks.push_back(fileRow(candidate, context, times));
  return blocks;
}

}  // namespace

// At most one block in the list is named "state", whichever branch is taken. The view looks up its
// reusable widgets by name, so names should stay unique within a list.
std::vector<CleanupBlock> blocks(const CleanupContext& context) {
  const CleanupModel& model = *context.model;
  std::vector<Block> blocks{
      Block::textBlock(localized("Cloud drive and local copies"), Font::headline),
      Block::textBlock(localized("A cloud drive is synchronization, not a separate backup. Remove Local Download asks "
                                 "the system to keep the file in the cloud and remove its downloaded copy from this "
                                 "computer. No cloud-drive file is moved to Trash. Files needed offline should stay "
                                 "downloaded."),
                       Font::callout, Tone::secondary)};
  if (model.iCloudActionInProgress()) {
    blocks.push_back(Block::row({Block::spinner(),
                                 Block::textBlock(localized("Asking the system to remove the local download\u2026")),
                                 Block::spacer()}));
  }
  if (const auto& outcome = model.iCloudOutcome()) {
    // A request that was accepted is not yet a removal, hence the extra text that asks for a new
    // analysis. Any other status shows the reason with a warning symbol.
    const bool requested = outcome->status == ICloudEvictionOutcome::Status::requested;
    blocks.push_back(
        Block::labelBlock(requested ? "icloud" : "exclamationmark.triangle", outcome->reason, Font::callout)
            .named("outcome"));
    if (requested) {
      blocks.push_back(
          Block::textBlock(localized("The system accepted the request. Analyze again to check local "
                                     "availability and disk space; other apps may download the file again."),
                           Font::callout, Tone::secondary));
    }
  }
  const auto& summary = model.iCloud();
  // No summary means either that the check failed or that no analysis has delivered one. The
  // method returns early because the button at the end needs the summary's folder and status.
  if (!summary) {
    blocks.push_back(
        Block::textBlock(localized(model.iCloudUnavailable()
                                       ? kUnchecked
                                       : "Analyze to check which cloud-drive files also have a confirmed local copy."))
            .named("state"));
    return blocks;
  }
  switch (summary->status) {
    case Status::missing:
      blocks.push_back(Block::textBlock(localized("The standard cloud-drive folder was not found.")).named("state"));
      break;
    case Status::unavailable:
      blocks.push_back(Block::textBlock(localized(kUnchecked)).named("state"));
      break;
    // An incomplete analysis still shows what it found: the warning comes first, then the same
    // list as for a complete one.
    case Status::partial:
      blocks.push_back(Block::labelBlock("exclamationmark.triangle", localized("Cloud-drive analysis is incomplete"),
                                         Font::body, Tone::orange)
                           .named("state"));
      for (Block& block : summaryBlock(*summary, context)) blocks.push_back(std::move(block));
      break;
    case Status::complete:
      for (Block& block : summaryBlock(*summary, context)) blocks.push_back(std::move(block));
      break;
  }
  // Disabled only when the folder is missing. The action copies the function and the path, because
  // it runs long after this call, when the model may hold another summary.
  blocks.push_back(Block::button(localized("Open cloud drive in the file manager"), summary->status != Status::missing,
                                 [open = context.desktop.openFolder, root = summary->rootURL] { open(root); })
                       .named("openDrive"));
  return blocks;
}

CleanupBlock fileRow(const ICloudLocalCandidate& candidate, const CleanupContext& context, const DateTimeFormat& times) {
  CleanupModel* model = context.model;
  std::vector<Block> details{
      Block::diskText(candidate.url.filename().string()).withWeight(Block::Weight::medium),
      Block::diskText(candidate.url.string(), Font::caption, Tone::secondary).selectableLines(2)};
  // A time of 0 seconds or less counts as unknown: 0 leaves the line out, 1 lets it through.
  // modified() may still return nothing, which is tested separately.
  if (candidate.snapshot && candidate.snapshot->stamp.modified.seconds >= 1) {
    const auto modified = CleanupSortState::modified(candidate);
    if (modified) {
      details.push_back(Block::textBlock(LocaleFormat::fill(localized("Modified: %@"), {times(*modified)}),
                                         Font::caption, Tone::secondary)
                            .named("modified"));
    }
  }
  // Whether removal is possible is worked out when the row is built, so a change in the model
  // shows with the next redraw. The actions keep copies of the candidate and its path, not
  // references into the summary. The row's name contains the full path, which lets the view keep a
  // file's widget when sorting only moves it.
  return Block::row({Block::column(std::move(details), 3), Block::spacer(),
                     Block::column(
                         {Block::textBlock(MetricFormat::fileBytes(candidate.allocatedBytes, context.locale)).withDigits(),
                          Block::button(localized("Remove Download\u2026"), model->canRequestICloudEviction(candidate),
                                        [model, candidate] { model->requestICloudEviction(candidate); })
                              .named("removeDownload")},
                         6),
                     Block::symbolButton("folder", localized("Show in file manager"), true,
                                         [reveal = context.desktop.reveal, url = candidate.url] { reveal(url); })})
      .named("file:" + candidate.url.string());
}

}  // namespace vesk::CloudDriveSection
