/*
 * Turns the history model's state, the user's choices and the time into the pieces, rows and chart
 * points that the view draws. The entry point is screen(): it puts notices about recording,
 * saving, loading and capacity first, then lets measurements() append the volume figures, chart
 * and folder rows, and finally sets the activity line. The newest volume reading picks the volume
 * that the chart, the comparisons and the folder rows use, so an empty reading list ends that part
 * early. Nothing is kept between calls; the helpers read the model and fill the one Screen being
 * built.
 */
#include "App/DiskHistory/DiskGrowthScreen.h"

#include <algorithm>
#include <limits>
#include <map>

#include "App/DiskHistory/DiskGrowthModel.h"
#include "Core/Cleanup/CleanupSort.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/Dates.h"
#include "Platform/StringTable.h"

namespace vesk::DiskGrowthScreen {
namespace {

// Seconds in a day, because dates here are seconds: a 7-day period spans 7 * 86,400 = 604,800.
constexpr double kDay = 86'400;
constexpr const char* kWarning = "exclamationmark.triangle";
constexpr const char* kPaused = "pause.circle";
constexpr const char* kClock = "clock";

// The braces follow the member order of Piece (kind, text, value, symbol, style, tone), so a
// member added or moved there changes what these positions mean.
Piece text(std::string words, Style style, Tone tone) {
  return {Piece::Kind::text, std::move(words), {}, {}, style, tone};
}
Piece label(std::string words, const char* symbol, Style style, Tone tone) {
  return {Piece::Kind::label, std::move(words), {}, symbol, style, tone};
}

std::string bytes(std::uint64_t count, std::string_view locale) { return MetricFormat::fileBytes(count, locale); }

// The newest sample of the location on the volume.
const DiskHistoryFolderSample* latestSample(const DiskHistoryState& state, std::string_view volumeID,
                                            std::string_view locationID) {
  // Searching from the back makes the first match the newest, which holds only while samples are
  // stored oldest first. The pointer returned leads into the state's own list and is valid until
  // that list changes.
  for (auto sample = state.folderSamples.rbegin(); sample != state.folderSamples.rend(); ++sample) {
    if (sample->volumeID == volumeID && sample->locationID == locationID) return &*sample;
  }
  return nullptr;
}

// A missing comparison still yields a line, so a measured row has two detail lines in either case.
RowText comparisonLine(const std::optional<DiskHistoryComparison>& comparison, std::string_view locale) {
  if (!comparison) return {localized("No comparable complete measurements yet"), Style::caption, Tone::secondary};
  return {comparisonDates(*comparison, locale), Style::caption, Tone::secondary};
}

// Builds one row from the location's newest sample on this volume plus the comparison for the
// chosen period. The values are pushed in display order: the size or status, then the change, then
// the note on an incomplete measurement.
FolderRow folderRow(const DiskHistoryState& state, const StorageOverviewLocation& location, std::string_view volumeID,
                    const Choices& choices, double now, std::string_view locale) {
  // A watched place this system has no folder for (the cloud drive) has nothing to open.
  FolderRow row{location.id, location.title, location.url, {}, {}, !location.url.empty()};
  const DiskHistoryFolderSample* sample = latestSample(state, volumeID, location.id);
  // Without a sample the row ends here with no details, but the folder button keeps the state the
  // URL gave it.
  if (!sample) {
    row.values.push_back({localized("Waiting for measurement"), Style::body, Tone::secondary});
    return row;
  }
  // Asked for whatever the newest sample's status is, so a change can appear beside a size that is
  // only a lower bound.
  const auto comparison = state.folderComparison(choices.days, now, volumeID, location.id);
  row.details.push_back({date(sample->date, locale), Style::caption, Tone::secondary});
  row.details.push_back(comparisonLine(comparison, locale));
  switch (sample->status) {
    case DiskHistoryMeasurementStatus::complete:
      row.values.push_back({bytes(sample->allocatedBytes, locale), Style::body, Tone::primary});
      break;
    // A partial measurement has counted only some of the folder, so its bytes are worded as a
    // minimum and toned down.
    case DiskHistoryMeasurementStatus::partial:
      row.values.push_back({localized("At least ") + bytes(sample->allocatedBytes, locale), Style::body, Tone::secondary});
      break;
    case DiskHistoryMeasurementStatus::unavailable:
      row.values.push_back({localized("Unavailable"), Style::body, Tone::secondary});
      break;
    // The folder was not there when measured, so the button is turned off even though the location
    // has a URL.
    case DiskHistoryMeasurementStatus::missing:
      row.values.push_back({localized("Not found"), Style::body, Tone::secondary});
      row.canOpen = false;
      break;
  }
  // For a folder a positive change is growth: +3,000,000,000 bytes is passed with consumed false,
  // reads with "+" and takes the warning tone. Zero and shrinking stay secondary.
  if (comparison) {
    row.values.push_back({signedBytes(comparison->changeBytes, false, locale), Style::body,
                          comparison->changeBytes > 0 ? Tone::warning : Tone::secondary});
  }
  if (sample->status == DiskHistoryMeasurementStatus::partial) {
    row.values.push_back({localized("Incomplete measurement"), Style::caption, Tone::warning});
  }
  return row;
}

// The pieces of the measurements block.
void measurements(Screen& screen, const DiskGrowthModel& model, const Choices& choices, double now,
                  std::string_view locale) {
  const DiskHistoryState& state = model.state();
  std::vector<Piece>& pieces = screen.pieces;
  // With no volume reading there is no volume to compare or chart. Returning here leaves the chart
  // and the folders empty and the sort controls hidden, as Screen's defaults have them.
  if (state.volumeSamples.empty()) {
    // While recording is on, the collecting note appears only if neither a load failure nor an
    // unavailable capacity has been reported; screen() has already added a warning for those, and
    // a hopeful note would contradict it.
    if (!model.isEnabled()) {
      pieces.push_back(text(localized("Recording is off. Enable it to collect the first measurements."), Style::body,
                            Tone::secondary));
    } else if (!model.loadFailure() && model.capacityStatus() != DiskHistoryCapacityStatus::unavailable) {
      pieces.push_back(label(localized("Collecting the first measurements…"), kClock, Style::body, Tone::primary));
      pieces.push_back(text(localized("Recording starts shortly after launch while this computer is awake. Past disk "
                                      "usage cannot be reconstructed."),
                            Style::callout, Tone::secondary));
    }
    return;
  }
  // The last entry is taken as the newest reading, and its volume ID limits everything below to
  // that one volume, even if the history holds others.
  const DiskHistoryVolumeSample& volume = state.volumeSamples.back();
  pieces.push_back({Piece::Kind::infoRow, localized("Available"), bytes(volume.availableBytes, locale), {}, Style::body,
                    Tone::primary});
  pieces.push_back(text(localized("Last measured: ") + date(volume.date, locale), Style::caption, Tone::secondary));
  // The change counts space used, hence consumed is true: a value of 5,000,000,000 is shown with a
  // minus sign, because that much available space was lost.
  if (const auto change = state.volumeComparison(choices.days, now, volume.volumeID)) {
    pieces.push_back({Piece::Kind::infoRow, localized("Available space change"),
                      signedBytes(change->changeBytes, true, locale), {}, Style::body, Tone::primary});
    pieces.push_back(text(comparisonDates(*change, locale), Style::caption, Tone::secondary));
  } else {
    pieces.push_back(text(localized("A comparison appears after enough real measurements have been collected for "
                                    "this period."),
                          Style::callout, Tone::secondary));
  }
  // The chart ends at the last reading rather than at the present time, while the comparisons use
  // `now`. With a last reading at 1,000,000 and 7 days, the chart starts at 1,000,000 - 604,800 =
  // 395,200.
  screen.chartEnd = volume.date;
  screen.chartStart = volume.date - choices.days * kDay;
  screen.chart = chartPoints(state, volume.volumeID, choices.days, volume.date);
  if (!screen.chart.empty()) {
    pieces.push_back({Piece::Kind::chart, {}, {}, {}, Style::body, Tone::primary});
    pieces.push_back(text(localized("Points are actual measurements while Vesk was running and this computer was "
                                    "awake; gaps are not filled in."),
                          Style::caption, Tone::secondary));
  }
  pieces.push_back(text(localized("Measured folder changes"), Style::headline, Tone::primary));
  pieces.push_back(text(localized("Folder sizes are allocated-size estimates, separate from available disk space. "
                                  "Shared file system blocks and excluded links or mounted volumes affect them. "
                                  "Incomplete measurements are not used to calculate growth."),
                        Style::callout, Tone::secondary));
  // Set only on this path, so the sort pickers show up together with the rows they order.
  screen.sortControls = true;
  for (const StorageOverviewLocation& location :
       orderedLocations(state, model.locations(), choices, now, locale)) {
    screen.folders.push_back(folderRow(state, location, volume.volumeID, choices, now, locale));
  }
}

// At most one activity line is given. The paused note wins over a running measurement and needs
// recording to be on; a measuring ID that matches none of the locations gives no line.
std::optional<Piece> activity(const DiskGrowthModel& model) {
  if (model.isEnabled() && model.foldersPaused()) {
    return label(localized("Folder measurements are waiting for this computer to be less busy or leave power "
                           "saving."),
                 kPaused, Style::callout, Tone::secondary);
  }
  if (const auto& measuring = model.measuringLocationID()) {
    for (const StorageOverviewLocation& location : model.locations()) {
      if (location.id == *measuring) {
        return label(localized("Measuring in small steps: ") + location.title, kClock, Style::callout,
                     Tone::secondary);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string title(SortField field) {
  switch (field) {
    case SortField::change: return localized("Change");
    case SortField::size: return localized("Size");
    case SortField::name: return localized("Name");
    case SortField::measured: return localized("Measured");
  }
  // Reached only by a value outside the enumeration, since the switch covers each field.
  return {};
}

// The order of the pushes is the order on screen: state of recording, failures, retry, capacity,
// then the measurements.
Screen screen(const DiskGrowthModel& model, const Choices& choices, double now, std::string_view locale) {
  Screen screen;
  std::vector<Piece>& pieces = screen.pieces;
  if (!model.isEnabled()) {
    pieces.push_back(label(localized("Recording is paused. Saved history is kept."), kPaused, Style::body, Tone::primary));
  }
  if (model.persistenceFailed()) {
    pieces.push_back(label(localized("History could not be saved. Current measurements may be lost when Vesk quits."),
                           kWarning, Style::body, Tone::warning));
  }
  // Only the unsupported format gets its own wording; other load failures share the general text.
  if (const auto& failure = model.loadFailure()) {
    pieces.push_back(label(*failure == DiskHistoryStoreFailure::unsupportedVersion
                               ? localized("Saved disk history uses an unsupported format. The file has been kept "
                                           "unchanged.")
                               : localized("Disk history is unavailable. Saved data has been kept unchanged."),
                           kWarning, Style::body, Tone::warning));
  }
  // One button serves both failures, so it is added once even when loading and saving have both
  // failed.
  if (model.loadFailure() || model.persistenceFailed()) {
    pieces.push_back({Piece::Kind::retry, localized("Retry loading history"), {}, {}, Style::body, Tone::primary});
  }
  if (model.capacityStatus() == DiskHistoryCapacityStatus::unavailable) {
    pieces.push_back(label(localized("Disk space could not be measured. Vesk will try again."), kWarning, Style::body,
                           Tone::warning));
    // The time of the attempt is added only when one was recorded, directly under the warning it
    // belongs to.
    if (const auto& attempt = model.lastCapacityAttempt()) {
      pieces.push_back(text(localized("Last attempt: ") + date(*attempt, locale), Style::caption, Tone::secondary));
    }
  }
  measurements(screen, model, choices, now, locale);
  screen.activity = activity(model);
  // Alerts depend on recorded readings, so their switch can be used only while recording is on.
  screen.alertsSwitchEnabled = model.isEnabled();
  return screen;
}

// The byte amount comes from kLossMinimum, so the text follows that constant, whereas the 2%, the
// hour and the daily limit are written into the localized string and must be changed by hand.
std::string alertRule(std::string_view locale) {
  return LocaleFormat::fill(localized("Alerts require a loss of at least %@ and 2% of disk capacity within an hour. "
                                     "At most one alert per day. Nothing is cleaned automatically."),
                            {bytes(DiskHistoryState::kLossMinimum, locale)});
}

// Zero is returned before a sign is chosen. Otherwise `consumed` flips the sign: 2,000,000,000
// gives "+" when it is false and a minus when it is true, and -2,000,000,000 gives the reverse.
std::string signedBytes(std::int64_t value, bool consumed, std::string_view locale) {
  if (value == 0) return bytes(0, locale);
  // Negating the smallest 64-bit value would overflow, which is undefined, so its magnitude is
  // clamped to the largest one, a single byte less than the exact figure.
  const std::uint64_t magnitude = value == std::numeric_limits<std::int64_t>::min()
                                      ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                      : static_cast<std::uint64_t>(value < 0 ? -value : value);
  const bool plus = consumed ? value < 0 : value > 0;
  return (plus ? "+" : "\u2212") + bytes(magnitude, locale);
}

std::string date(double date, std::string_view locale) {
  return LocaleFormat::dateTime(Dates::fromSecondsSince2001(date), "yMMMdjm", locale);
}

std::string comparisonDates(const DiskHistoryComparison& comparison, std::string_view locale) {
  return date(comparison.beforeDate, locale) + " \u2013 " + date(comparison.afterDate, locale);
}

// Collects the volume's readings with both ends of the period included, then thins them by
// position, not by time, so gaps in the history remain gaps.
std::vector<ChartPoint> chartPoints(const DiskHistoryState& state, std::string_view volumeID, int days, double end) {
  const double start = end - days * kDay;
  std::vector<const DiskHistoryVolumeSample*> inPeriod;
  for (const DiskHistoryVolumeSample& sample : state.volumeSamples) {
    if (sample.volumeID == volumeID && sample.date >= start && sample.date <= end) inPeriod.push_back(&sample);
  }
  // Division rounded up: 300 readings give 599 / 300 = 1 and all stay, while 650 give 949 / 300 =
  // 3. The lower bound of 1 covers an empty period, where the division yields 0.
  const std::size_t stride = std::max<std::size_t>(1, (inPeriod.size() + kChartPointLimit - 1) / kChartPointLimit);
  std::vector<ChartPoint> points;
  for (std::size_t position = 0; position < inPeriod.size(); ++position) {
    // The last reading is kept even off the stride, so the chart reaches the newest value. With
    // 650 readings and stride 3, positions 0 to 648 give 217 points and position 649 makes 218;
    // with 600 the result is 301, one above the limit.
    if (position % stride != 0 && position + 1 != inPeriod.size()) continue;
    points.push_back({inPeriod[position]->date, static_cast<double>(inPeriod[position]->availableBytes) / 1e9});
  }
  return points;
}

// Works out one optional sort key per location for the chosen field, then leaves the ordering to
// CleanupSort with the title and ID at hand.
std::vector<StorageOverviewLocation> orderedLocations(const DiskHistoryState& state,
                                                      const std::vector<StorageOverviewLocation>& locations,
                                                      const Choices& choices, double now, std::string_view locale) {
  if (state.volumeSamples.empty()) return locations;
  const std::string& volumeID = state.volumeSamples.back().volumeID;
  // Each location's comparison and newest sample, worked out once per ordering.
  std::map<std::string, std::optional<CleanupSortKey>> keys;
  for (const StorageOverviewLocation& location : locations) {
    const DiskHistoryFolderSample* sample = latestSample(state, volumeID, location.id);
    // Complete and partial samples both count as measured, so a partial size sorts by its lower
    // bound. The other two statuses leave the size and date keys empty.
    const bool measured = sample && sample->status != DiskHistoryMeasurementStatus::unavailable &&
                          sample->status != DiskHistoryMeasurementStatus::missing;
    std::optional<CleanupSortKey> key;
    switch (choices.sortField) {
      case SortField::change:
        if (const auto change = state.folderComparison(choices.days, now, volumeID, location.id)) {
          key = CleanupSortKey::change(change->changeBytes);
        }
        break;
      case SortField::size:
        if (measured) key = CleanupSortKey::size(sample->allocatedBytes);
        break;
      // No key is needed, as the title is handed to the sort separately.
      case SortField::name: break;
      case SortField::measured:
        if (measured) key = CleanupSortKey::validDate(Dates::fromSecondsSince2001(sample->date));
        break;
    }
    // Stored even when empty, because the lookup below uses at(), which throws for an ID that is
    // not in the map.
    keys[location.id] = key;
  }
  return CleanupSort::ordered(
      locations, choices.direction,
      [&keys](const StorageOverviewLocation& location) { return keys.at(location.id); },
      [](const StorageOverviewLocation& location) { return location.title; },
      [](const StorageOverviewLocation& location) { return location.id; }, locale);
}

}  // namespace vesk::DiskGrowthScreen
