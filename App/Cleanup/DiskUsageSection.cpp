/*
 * Turns the model's storage overview and the controller's measurement state into CleanupBlock
 * lists. blocks() picks between a failure note, an invitation to analyze and the full report; for
 * the report it passes the sorted rows to folderRow(), which gets its texts from sizeText(),
 * partialHeading(), reasonLines() and measuredLine(). measurementStatus() builds the separate
 * status bar. No state is kept between calls, so a change shows only when the blocks are built
 * again. Button closures hold the model by pointer and the controller by reference, so both must
 * outlive the blocks.
 */
#include "App/Cleanup/DiskUsageSection.h"

#include <algorithm>

#include "App/Cleanup/CleanupModel.h"
#include "App/FileLists/CleanupSortControls.h"
#include "App/Storage/StorageMeasurementController.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/AppLocale.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk::DiskUsageSection {
namespace {

using Block = CleanupBlock;
using Font = CleanupBlock::Font;
using Tone = CleanupBlock::Tone;
using Status = StorageOverviewStatus;

// The separator goes in front of a part only once there is text, so "a" and "b" with ", " give "a,
// b", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

}  // namespace

std::vector<CleanupBlock> blocks(const CleanupContext& context) {
  const CleanupModel& model = *context.model;
  // An existing overview wins: storageUnavailable() is asked only when there is no overview to
  // show, and then separates a failed measurement from an analysis that has not run.
  if (!model.storage()) {
    if (model.storageUnavailable()) {
      return {Block::labelBlock("exclamationmark.triangle", localized("Disk usage could not be measured.")),
              Block::textBlock(localized("Cleanup results are still available in the Cleanup tab."), Font::body,
                               Tone::secondary)};
    }
    return {Block::textBlock(localized("Analyze to see disk usage, selected folder sizes and cleanup candidates."),
                             Font::headline),
            Block::textBlock(localized("Documents, downloads, pictures, videos and music are shown for "
                                       "information. They are not selected for cleanup."),
                             Font::body, Tone::secondary)};
  }
  const StorageOverview& overview = *model.storage();
  const std::string& locale = context.locale;
  // The divisor becomes 1 when the capacity is 0, so an empty overview gives a bar at 0.0 instead
  // of a division by zero. As a double it also keeps the fraction: 250 used of 1000 gives 0.25,
  // where integers would give 0.
  const double total = static_cast<double>(overview.totalBytes == 0 ? 1 : overview.totalBytes);
  std::vector<Block> result{
      Block::textBlock(localized("Disk usage"), Font::headline),
      Block::diskText(overview.volumeName, Font::body, Tone::secondary).named("volumeName"),
      Block::progress(static_cast<double>(overview.usedBytes) / total).named("usage"),
      Block::infoRow(localized("Used"), MetricFormat::fileBytes(overview.usedBytes, locale)),
      Block::infoRow(localized("Disk capacity"), MetricFormat::fileBytes(overview.totalBytes, locale)),
      Block::infoRow(localized("Available"), MetricFormat::fileBytes(overview.availableBytes, locale)),
      Block::textBlock(localized("Selected locations"), Font::headline),
      Block::textBlock(localized("Folder sizes are estimates, not amounts ready to delete. Shared file copies, "
                                 "protected files and scan limits affect these measurements; the list does not cover "
                                 "the whole disk."),
                       Font::callout, Tone::secondary),
      Block::textBlock(localized("File modification dates are not collected for this summary."), Font::caption,
                       Tone::secondary),
      Block::textBlock(localized("Measure one folder in small steps. Mild load or power saving slows it down; serious "
                                 "resource pressure or sleep pauses it. Closing this window stops measurement."),
                       Font::callout, Tone::secondary),
  };
  // The control is given the addresses of the sort field and direction, so the sort state must
  // stay valid as long as the control can use them. The redraw callback goes with them because the
  // rows are ordered here, while building, and a new choice has no effect on blocks already made.
  CleanupSortState* sort = context.sort;
  result.push_back(CleanupSortControls::bound(sort->storageSort, &sort->storageSort, &sort->storageDirection,
                                              std::nullopt, context.redraw));
  for (const StorageOverviewRow& row : sort->orderedStorage(overview.rows, locale))
    result.push_back(folderRow(row, context));
  // The callback is copied into the closure, since the context is only borrowed for this call and
  // the click comes later.
  result.push_back(Block::button(localized("Review cleanup candidates"), true, [show = context.showSection] {
                     show(CleanupSection::cleanup);
                   }).named("reviewCleanup"));
  return result;
}

CleanupBlock folderRow(const StorageOverviewRow& row, const CleanupContext& context) {
  CleanupModel* model = context.model;
  std::vector<Block> details{Block::textBlock(row.title).withWeight(Block::Weight::medium),
                             Block::diskText(row.url.string(), Font::caption, Tone::secondary).withLines(2)};
  // Only a partial size is explained here. The other statuses are told by the size column alone.
  if (row.status == Status::partial) {
    const Styled heading = partialHeading(row.partialReasons);
    details.push_back(Block::textBlock(heading.text, Font::caption, heading.tone).named("partialHeading"));
    for (const std::string& line : reasonLines(row.partialReasons))
      details.push_back(Block::textBlock(line, Font::caption, Tone::secondary));
  }
  // The date is looked up by row id, whatever the status, so a partial row can show both its
  // reasons and a date. A folder without an entry gets no line.
  if (const auto date = model->storageMeasurementDates().find(row.id); date != model->storageMeasurementDates().end())
    details.push_back(Block::textBlock(measuredLine(date->second), Font::caption, Tone::secondary).named("measured"));
  // A missing folder can be neither measured nor opened, so both buttons are disabled. An
  // unavailable one keeps both, and measuring is also disabled while the model is busy.
  const bool missing = row.status == Status::missing;
  const Styled size = sizeText(row, context.locale);
  // The closures copy the id and the URL because the row is a reference that need not last until
  // the click.
  return Block::card({Block::column(std::move(details), 3),
                      Block::button(localized("Measure folder"), !model->isBusy() && !missing,
                                    [model, id = row.id] { model->startStorageMeasurement(id); })
                          .named("measureFolder"),
                      Block::spacer(), Block::textBlock(size.text, Font::body, size.tone).withDigits().named("size"),
                      Block::symbolButton("folder", localized("Show in file manager"), !missing,
                                          [open = context.desktop.openFolder, url = row.url] { open(url); })
                          .named("showFolder")},
                     10, 0.3)
      .topAligned()
      .named("folder:" + row.id);
}

Styled sizeText(const StorageOverviewRow& row, const std::string& locale) {
  // There is no default label, so a compiler that checks enum switches can point out a status
  // added later. A value outside the enumerators falls through to an empty text in the primary
  // tone.
  switch (row.status) {
    case Status::complete:
      return {MetricFormat::fileBytes(row.allocatedBytes, locale), Tone::primary};
    // A partial scan counted only some of the content, so its bytes are a lower bound. The size is
    // filled into a localized template, which lets a translation place it where its grammar needs
    // it.
    case Status::partial:
      return {LocaleFormat::fill(localized("At least %@"), {MetricFormat::fileBytes(row.allocatedBytes, locale)}),
              Tone::primary};
    case Status::unavailable:
      return {localized("Unavailable"), Tone::secondary};
    case Status::missing:
      return {localized("Not found"), Tone::secondary};
  }
  return {};
}

Styled partialHeading(const StorageOverviewPartialReasons& reasons) {
  using Reason = StorageOverviewPartialReason;
  // The whole set is compared, so the milder heading needs exactly one of these reasons and
  // nothing else. Both exclusions together, or an empty set, give the orange heading.
  if (reasons == StorageOverviewPartialReasons{Reason::excludedLinkOrMount} ||
      reasons == StorageOverviewPartialReasons{Reason::excludedDataless})
    return {localized("Measured with exclusions"), Tone::secondary};
  return {localized("Incomplete measurement"), Tone::orange};
}

std::vector<std::string> reasonLines(const StorageOverviewPartialReasons& reasons) {
  std::vector<std::string> lines;
  for (const StorageOverviewPartialReason reason : reasons) lines.push_back(label(reason));
  // The localized labels are sorted, not the reasons, so the order can differ between languages.
  // Strings compare by bytes: "Zip" comes before "apple".
  std::stable_sort(lines.begin(), lines.end());
  return lines;
}

std::string measuredLine(Clock::Date date) {
  // The date follows the process locale, while sizes in the same row follow the locale of the
  // context.
  return LocaleFormat::fill(localized("Detailed measurement: %@"),
                            {LocaleFormat::dateTime(date, "yMMMdjm", AppLocale::processLocale())});
}

std::vector<CleanupBlock> measurementStatus(StorageMeasurementController& controller, const std::string& locale) {
  // An outcome is shown only while nothing is being measured; a new measurement hides the old
  // result. With neither, the empty list leaves the bar out.
  if (!controller.isMeasuring()) {
    if (!controller.outcome()) return {};
    return {controller.outcomeIsError()
                ? Block::labelBlock("exclamationmark.triangle", *controller.outcome(), Font::callout, Tone::orange)
                : Block::labelBlock("info.circle", *controller.outcome(), Font::callout, Tone::secondary)};
  }
  const std::string measuring = LocaleFormat::fill(localized("Measuring folder: %@"), {controller.locationTitle()});
  std::vector<Block> heading;
  // The spinner stands only for work in progress, so a pause gets a still icon. Both forms carry
  // the name "measuring", and a lookup by that name works in either state.
  if (controller.pauseReason()) {
    heading.push_back(Block::labelBlock("pause.circle", measuring).named("measuring"));
  } else {
    heading.push_back(Block::spinner());
    heading.push_back(Block::textBlock(measuring).named("measuring"));
  }
  heading.push_back(Block::spacer());
  heading.push_back(Block::button(localized("Stop measurement"), true, [&controller] {
                      controller.cancel();
                    }).named("stopMeasurement"));
  std::vector<Block> column{Block::row(std::move(heading))};
  // Labels keep the order in which the set is iterated and are joined on one line, unlike the
  // sorted separate lines of reasonLines().
  const auto reasonLabels = [](const StorageMeasurementReasons& reasons) {
    std::vector<std::string> labels;
    for (const StorageMeasurementReason reason : reasons) labels.push_back(label(reason));
    return joined(labels, " \u00b7 ");
  };
  // A pause takes precedence over slowing: while paused, slow reasons are not shown even if there
  // are some. Only a pause of the resources kind adds its list of reasons; for other kinds the
  // label says it all.
  if (const auto& pause = controller.pauseReason()) {
    column.push_back(Block::textBlock(label(*pause), Font::callout, Tone::secondary));
    if (pause->kind == StorageMeasurementPause::Kind::resources)
      column.push_back(Block::textBlock(reasonLabels(pause->reasons), Font::callout, Tone::secondary));
  } else if (!controller.slowReasons().empty()) {
    column.push_back(
        Block::textBlock(localized("Measuring more slowly to reduce system load."), Font::callout, Tone::secondary));
    column.push_back(Block::textBlock(reasonLabels(controller.slowReasons()), Font::callout, Tone::secondary));
  }
  // The count is added in the paused, slowed and normal states alike.
  column.push_back(Block::textBlock(LocaleFormat::fill(localized("Processed items: %@"),
                                                       {LocaleFormat::integer(controller.scannedEntries(), locale)}),
                                    Font::caption, Tone::secondary)
                       .named("processed"));
  column.push_back(
      Block::textBlock(localized("The previous estimate stays visible until detailed measurement finishes."),
                       Font::caption, Tone::secondary));
  return {Block::column(std::move(column), 6)};
}

}  // namespace vesk::DiskUsageSection
