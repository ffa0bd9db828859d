#pragma once
#include <QImage>
#include <QString>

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
  bool operator==(const Line&) const = default;
};

// One line "–" at the normal level: no value yet.
std::vector<Line> placeholder();

// Never empty.
std::vector<Line> lines(SystemMetric metric, const std::optional<SystemReading>& reading);

// What decides whether the picture must be redrawn: each line's text and level ("42%|normal"),
// joined with "/". Arrows are fixed per metric and left out.
std::string key(const std::vector<Line>& lines);

// The tooltip: the metric's display name and the lines' texts ("Network 1.2M 30K").
std::string accessibilityText(SystemMetric metric, const std::vector<Line>& lines);

// The value as a label next to the picture, for hosts that show one ("42%", "↑1.2M ↓30K").
std::string label(const std::vector<Line>& lines);

// The tray picture for a square slot `side` pixels wide: the value in digits on a plate of
// the level's colour (its own background, so it reads on light and dark panels alike), the
// metric told apart by the plate's shape: a chip with pins on its sides (processor), pins on
// top and bottom (graphics), a memory stick's notched edge (memory), a drive's slot line
// (disk), a round plate (temperature), two rows with arrows (network).
QImage picture(SystemMetric metric, const std::vector<Line>& lines, int side);

}  // namespace MetricIcon
}  // namespace vesk
