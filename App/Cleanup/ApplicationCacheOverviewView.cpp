/*
 * Turns the model's application cache overview into the blocks of one section, built anew on each
 * call to blocks(). The groups are sorted into a copy, each group becomes a card, and each of its
 * rows a folder block inside that card. Sort controls and folds change this object's own state and
 * then call redraw, while the folder buttons go to the model or the desktop. The callbacks hold
 * `this` and the model's pointer, so both have to outlive the blocks.
 */
#include "App/Cleanup/ApplicationCacheOverviewView.h"

#include "App/Cleanup/CleanupModel.h"
#include "App/FileLists/CleanupSortControls.h"
#include "Core/Cleanup/CleanupSort.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

using Block = CleanupBlock;
using Font = CleanupBlock::Font;
using Tone = CleanupBlock::Tone;
using Status = StorageOverviewStatus;

// For a sum that is only a lower bound, because part of the folder or group was not measured.
std::string atLeast(std::uint64_t bytes, const std::string& locale) {
  return LocaleFormat::fill(localized("At least %@"), {MetricFormat::fileBytes(bytes, locale)});
}

}  // namespace

ApplicationCacheOverviewView::ApplicationCacheOverviewView(std::function<void()> reviewCleanup)
    : reviewCleanup_(std::move(reviewCleanup)) {}

std::vector<CleanupBlock> ApplicationCacheOverviewView::blocks(const CleanupContext& context) {
  const CleanupModel& model = *context.model;
  std::vector<Block> blocks{
      Block::textBlock(localized("Application caches"), Font::headline),
      Block::textBlock(
          localized("Sizes include recent and active caches, not just items safe to clean. Only recognized "
                    "cache locations are listed; this is not all application data or all system data."),
          Font::callout, Tone::secondary),
      Block::textBlock(localized("Quick measurements run in small background steps. Expand an application to inspect "
                                 "paths or measure one folder fully. Folder sizes are estimates and may share disk "
                                 "space through shared file copies."),
                       Font::callout, Tone::secondary),
      Block::button(localized("Review cleanup candidates"), !model.isBusy(), reviewCleanup_).named("reviewCleanup")};
  // Four cases, tested in this order: groups to show, an overview without groups, a failed
  // measurement, and no overview yet. The last one also shows while an analysis runs, because
  // analyze() clears both the overview and the unavailable flag at its start.
  const auto& overview = model.applicationCaches();
  if (overview && !overview->groups.empty()) {
    blocks.push_back(CleanupSortControls::row(
        sortByName_ ? CleanupSortState::Field::name : CleanupSortState::Field::size, direction_, std::nullopt,
        [this, redraw = context.redraw](CleanupSortState::Field field) {
          // This view keeps a flag and not the field, so a field other than name counts as size.
          sortByName_ = field == CleanupSortState::Field::name;
          redraw();
        },
        [this, redraw = context.redraw](CleanupSortDirection direction) {
          direction_ = direction;
          redraw();
        }));
    // Sorts a copy, so a change of order needs only a redraw and no new measurement.
    for (const ApplicationCacheGroup& group : ordered(overview->groups, sortByName_, direction_, context.locale))
      blocks.push_back(groupCard(group, context));
  } else if (overview) {
    blocks.push_back(
        Block::textBlock(localized("No supported application caches were found."), Font::body, Tone::secondary)
            .named("state"));
  } else if (model.applicationCachesUnavailable()) {
    blocks.push_back(
        Block::labelBlock("exclamationmark.triangle",
                          localized("Application cache sizes could not be measured. No files were changed."),
                          Font::body, Tone::orange)
            .named("state"));
  } else {
    blocks.push_back(
        Block::textBlock(localized("Analyze to see supported application cache sizes."), Font::body, Tone::secondary)
            .named("state"));
  }
  return blocks;
}

std::vector<ApplicationCacheGroup> ApplicationCacheOverviewView::ordered(
    const std::vector<ApplicationCacheGroup>& groups, bool sortByName, CleanupSortDirection direction,
    const std::string& locale) {
  // The card shows group.id as its title, so the same text also serves for the name order.
  return CleanupSort::ordered(
      groups, direction,
      [sortByName](const ApplicationCacheGroup& group) -> std::optional<CleanupSortKey> {
        // No key means there is no size to sort by. By name that holds for each group; by size
        // only for groups without a measured folder. An incomplete group still sorts by the
        // partial sum it has.
        if (sortByName || !group.hasMeasurement()) return std::nullopt;
        return CleanupSortKey::size(group.sum().partialValue);
      },
      [](const ApplicationCacheGroup& group) { return group.id; },
      [](const ApplicationCacheGroup& group) { return group.id; }, locale);
}

ApplicationCacheOverviewView::Styled ApplicationCacheOverviewView::groupStatus(const ApplicationCacheGroup& group,
                                                                               const std::string& locale) {
  // The order of the tests matters. Once the unmeasured groups are out, a complete sum is shown as
  // it is and an incomplete one as "At least". What is left was tried but gave no size, and reads
  // "Unavailable".
  if (group.isUnmeasured()) return {localized("Not measured"), Tone::secondary};
  if (group.hasMeasurement() && group.isComplete()) return {MetricFormat::fileBytes(group.sum().partialValue, locale)};
  if (group.hasMeasurement()) return {atLeast(group.sum().partialValue, locale)};
  return {localized("Unavailable"), Tone::secondary};
}

ApplicationCacheOverviewView::Styled ApplicationCacheOverviewView::rowStatus(const StorageOverviewRow& row,
                                                                             const std::string& locale) {
  switch (row.status) {
    case Status::complete:
      return {MetricFormat::fileBytes(row.allocatedBytes, locale)};
    case Status::partial:
      return {atLeast(row.allocatedBytes, locale)};
    case Status::unavailable:
      // Only the time limit as the sole reason gives the first text. A row with the time limit and
      // a second reason compares unequal and reads "Unavailable".
      return {localized(row.partialReasons == StorageOverviewPartialReasons{StorageOverviewPartialReason::timeLimit}
                            ? "Not checked before the time limit"
                            : "Unavailable"),
              Tone::secondary};
    case Status::missing:
      return {localized("Not found"), Tone::secondary};
  }
  // Reached only by a value that no case above names. The switch has no default, so a compiler can
  // warn when a status is added.
  return {};
}

// The folder blocks are built for a closed card too, since the disclosure takes them together with
// its open flag.
CleanupBlock ApplicationCacheOverviewView::groupCard(const ApplicationCacheGroup& group,
                                                     const CleanupContext& context) {
  const Styled status = groupStatus(group, context.locale);
  std::vector<Block> label{
      Block::row({Block::diskText(group.id).withWeight(Block::Weight::medium), Block::spacer(),
                  Block::textBlock(status.text, Font::body, status.tone).withDigits().named("total")})};
  // Goes with the "At least" total. A group without any measured size gets no such line, as its
  // status already says so.
  if (group.hasMeasurement() && !group.isComplete())
    label.push_back(
        Block::textBlock(localized("Incomplete measurement"), Font::caption, Tone::orange).named("incomplete"));
  std::vector<Block> folders;
  for (const StorageOverviewRow& row : group.rows) folders.push_back(folder(row, context));
  // Folds are kept by application id and not by position, so an open card stays open after a new
  // sort order or a new analysis.
  const bool open = expanded_.contains(group.id);
  // The callback copies the id: `group` belongs to the sorted copy made in blocks(), which is gone
  // by the time a fold is clicked.
  return Block::card({Block::disclosure(
                         open,
                         [this, id = group.id, redraw = context.redraw](bool expand) {
                           if (expand)
                             expanded_.insert(id);
                           else
                             expanded_.erase(id);
                           redraw();
                         },
                         std::move(label), std::move(folders))},
                     12, 0.4)
      .named("application:" + group.id);
}

// Const, unlike groupCard(), because nothing here changes the view's own state: the buttons act on
// the model and the desktop.
CleanupBlock ApplicationCacheOverviewView::folder(const StorageOverviewRow& row, const CleanupContext& context) const {
  CleanupModel* model = context.model;
  const Styled status = rowStatus(row, context.locale);
  std::vector<Block> column{
      Block::row({Block::diskText(row.title).withWeight(Block::Weight::medium), Block::spacer(),
                  Block::textBlock(status.text, Font::body, status.tone).withDigits().named("size")})
          .topAligned(),
      Block::diskText(row.url.string(), Font::caption, Tone::secondary).selectableLines(0)};
  // The reasons are spelled out for a partial row only. For an unavailable row rowStatus() has
  // already turned them into the status text.
  if (row.status == Status::partial) {
    column.push_back(Block::textBlock(localized("Incomplete measurement"), Font::caption, Tone::orange));
    for (const std::string& line : DiskUsageSection::reasonLines(row.partialReasons))
      column.push_back(Block::textBlock(line, Font::caption, Tone::secondary));
  }
  // A row has a date only after a detailed measurement since the last analysis. The map is keyed
  // by row id and also holds the dates of the storage overview's rows.
  if (const auto date = model->storageMeasurementDates().find(row.id); date != model->storageMeasurementDates().end())
    column.push_back(Block::textBlock(DiskUsageSection::measuredLine(date->second), Font::caption, Tone::secondary)
                         .named("measured"));
  // The button's state follows the model's own checks: startApplicationCacheMeasurement() also
  // refuses a missing folder or a busy model. The callbacks copy the id, the path and the reveal
  // function, since the row and the context are only borrowed for this call.
  column.push_back(
      Block::row({Block::button(localized("Measure folder"), !model->isBusy() && row.status != Status::missing,
                                [model, id = row.id] { model->startApplicationCacheMeasurement(id); })
                      .named("measureFolder"),
                  Block::button(localized("Show in file manager"), !model->isBusy(),
                                [reveal = context.desktop.reveal, url = row.url] { reveal(url); })
                      .named("reveal"),
                  Block::spacer()}));
  Block block = Block::column(std::move(column), 5).named("cacheFolder:" + row.id);
  block.padding = 8;
  return block;
}

}  // namespace vesk
