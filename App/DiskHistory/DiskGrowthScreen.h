#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Cleanup/CleanupSortDirection.h"
#include "Core/DiskHistory/DiskHistoryComparison.h"
#include "Core/DiskHistory/DiskHistoryState.h"
#include "Core/Storage/StorageOverviewLocation.h"

namespace vesk {

class DiskGrowthModel;

// What the disk growth screen shows, worked out from the history monitor's state, the screen's
// own choices and the time: every text, its style and tone, the folder rows in order and the
// chart's points. Pure; `DiskGrowthView` draws what it returns. Dates are seconds since 2001;
// byte counts use the file style (multiples of 1000).
namespace DiskGrowthScreen {

inline constexpr std::array<int, 2> kPeriods = {7, 30};
inline constexpr std::size_t kChartPointLimit = 300;

enum class SortField { change, size, name, measured };
inline constexpr std::array<SortField, 4> kSortFields = {SortField::change, SortField::size, SortField::name,
                                                         SortField::measured};
// "Change", "Size", "Name", "Measured", localized.
std::string title(SortField field);

// The screen's own choices; they live as long as the screen and are not saved.
struct Choices {
  int days = 7;
  SortField sortField = SortField::change;
  CleanupSortDirection direction = CleanupSortDirection::descending;
};

enum class Style { headline, body, callout, caption };
enum class Tone { primary, secondary, warning };

// One piece of the screen between the period picker and the folder rows.
struct Piece {
  enum class Kind {
    label,    // `symbol` beside `text`
    text,     // `text` alone
    retry,    // the "Retry loading history" button
    infoRow,  // `text` as the label, `value` at the trailing edge
    chart,    // the history chart (the points are the screen's `chart`)
  };
  Kind kind = Kind::text;
  std::string text;
  std::string value;
  std::string symbol;
  Style style = Style::body;
  Tone tone = Tone::primary;
  bool operator==(const Piece&) const = default;
};

// One line of text in a folder row.
struct RowText {
  std::string text;
  Style style = Style::body;
  Tone tone = Tone::primary;
  bool operator==(const RowText&) const = default;
};

struct FolderRow {
  std::string id;
  std::string title;
  std::filesystem::path url;
  std::vector<RowText> details;  // below the title: the sample's date, then the comparison
  std::vector<RowText> values;   // the trailing column
  bool canOpen = true;           // the folder button
  bool operator==(const FolderRow&) const = default;
};

struct ChartPoint {
  double date = 0;
  double gigabytes = 0;  // available bytes / 1,000,000,000
  bool operator==(const ChartPoint&) const = default;
};

struct Screen {
  std::vector<Piece> pieces;  // from the paused note to the folder explanation
  std::vector<ChartPoint> chart;
  double chartStart = 0;  // the chart's period
  double chartEnd = 0;
  bool sortControls = false;  // the sort pickers, then the rows
  std::vector<FolderRow> folders;
  std::optional<Piece> activity;  // the folder activity line
  bool alertsSwitchEnabled = true;
};

Screen screen(const DiskGrowthModel& model, const Choices& choices, double now, std::string_view locale);

// The caption under the alert switch: the rapid-loss threshold in the screen's own unit.
std::string alertRule(std::string_view locale);
// The file-style byte text; 0 without a sign, else "+" or "−" (U+2212) and the magnitude. A
// `consumed` value counts space used (a volume's lost free space), so a positive one reads "−".
std::string signedBytes(std::int64_t value, bool consumed, std::string_view locale);
// The abbreviated date and shortened time of `date`.
std::string date(double date, std::string_view locale);
// "<before> – <after>".
std::string comparisonDates(const DiskHistoryComparison& comparison, std::string_view locale);
// The volume's readings within [end − days, end], thinned to every stride-th point (stride
// ⌈n / 300⌉) plus the last.
std::vector<ChartPoint> chartPoints(const DiskHistoryState& state, std::string_view volumeID, int days, double end);
// The locations in the chosen order; unchanged while there is no volume reading.
std::vector<StorageOverviewLocation> orderedLocations(const DiskHistoryState& state,
                                                      const std::vector<StorageOverviewLocation>& locations,
                                                      const Choices& choices, double now, std::string_view locale);

}  // namespace DiskGrowthScreen
}  // namespace vesk
