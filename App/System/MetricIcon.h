#pragma once
#include <QImage>
#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/MetricLevel.h"
#include "Core/System/SystemMetric.h"
#include "Core/System/SystemReading.h"

namespace vesk {

// Turns a reading into the lines of a metric's tray icon and the lines into an image.
namespace MetricIcon {

struct Line {
  std::optional<std::string> arrow;  // "↑" or "↓"
  std::string text;
  MetricLevel level = MetricLevel::normal;
  // What the picture shows when the text would not fit it (the network's "188 B/s" is ".2K").
  std::optional<std::string> glyphs;
  // What a label shows when the text would make it too wide (the network's "1.2 M/s" is "1.2M").
  std::optional<std::string> labelText;
  bool operator==(const Line&) const = default;
};

// One line "–" at the normal level: no value yet.
std::vector<Line> placeholder();

// Never empty.
std::vector<Line> lines(SystemMetric metric, const std::optional<SystemReading>& reading);

// The last value an item showed and the date of the reading that brought it.
struct ShownValue {
  std::vector<Line> lines;
  SystemReading::Date date;
};
// A source that misses one sample does not blink to the placeholder: a reading without the
// value keeps showing `last` while it is less than kHold older than that reading. Before the
// first value, and once a value has been missing that long, the placeholder.
inline constexpr std::chrono::seconds kHold{10};
std::vector<Line> held(const std::vector<Line>& fresh, const std::optional<SystemReading>& reading,
                       const std::optional<ShownValue>& last);

// What decides whether the picture must be redrawn: each line's text, its picture's glyphs and
// level ("42%|normal", ".2K:188 B/s|normal"), joined with "/". Arrows are fixed per metric and
// left out.
std::string key(const std::vector<Line>& lines);

// The tooltip: the metric's display name and the lines' texts with their arrows
// ("Network ↑1.2 M/s ↓30 K/s").
std::string accessibilityText(SystemMetric metric, const std::vector<Line>& lines);

// The value as a label next to the picture, for hosts that show one ("42%", "↑1.2M ↓30K"):
// each line's label text, else its text.
std::string label(const std::vector<Line>& lines);

// The lines with their texts left out (arrows and levels kept): the picture beside a label that
// shows the value is the metric's plate alone, in the level's colour.
std::vector<Line> withoutText(std::vector<Line> lines);

// The tray picture for a square slot `side` pixels wide: the value's digits, half the slot tall
// (each of the network's two rows 38 % of it), on a plate of the level's colour (its own
// background, so it reads on light and dark panels alike). The plate's outline tells the
// metric, its marks kept above and below the digits: pins on top and bottom (processor), a
// connector's teeth along the bottom (graphics), notches in the lower edge (memory), a drive's
// can with its lid (disk), round corners (temperature), two rows with arrows (network).
QImage picture(SystemMetric metric, const std::vector<Line>& lines, int side);

}  // namespace MetricIcon
}  // namespace vesk
