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

inline constexpr double kHeight = 22;  // logical pixels

// One line "–" at the normal level: no value yet.
std::vector<Line> placeholder();

// Never empty.
std::vector<Line> lines(SystemMetric metric, const std::optional<SystemReading>& reading);

// What decides whether the picture must be redrawn: each line's text and level ("42%|normal"),
// joined with "/". Arrows are fixed per metric and left out.
std::string key(const std::vector<Line>& lines);

// The tooltip: the metric's display name and the lines' texts ("Network 1.2M 30K").
std::string accessibilityText(SystemMetric metric, const std::vector<Line>& lines);

// The tray picture at `devicePixelRatio`; its width depends only on the metric.
QImage image(SystemMetric metric, const std::vector<Line>& lines, qreal devicePixelRatio);

}  // namespace MetricIcon
}  // namespace vesk
