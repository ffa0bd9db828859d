#include "App/System/MetricIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "App/TrayPlate.h"
#include "Core/System/MetricFormat.h"

namespace vesk::MetricIcon {
namespace {

constexpr const char* kPlaceholderText = "\u2013";

std::string_view levelName(MetricLevel level) {
  switch (level) {
    case MetricLevel::warning: return "warning";
    case MetricLevel::critical: return "critical";
    case MetricLevel::normal: break;
  }
  return "normal";
}

// A whole number, halves away from zero, with a unit; none for values that are not finite.
std::optional<std::string> rounded(double value, const char* unit) {
  if (!std::isfinite(value)) return std::nullopt;
  return std::to_string(std::llround(value)) + unit;
}

MetricLevel temperatureLevel(double t) {
  if (t >= 95) return MetricLevel::critical;
  if (t >= 80) return MetricLevel::warning;
  return MetricLevel::normal;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The digits a picture shows: the unit goes to the label and the tooltip ("42%" -> "42",
// "1.2 M/s" -> "1.2M").
QString digits(const std::string& text) {
  QString shown = qs(text);
  for (const char* unit : {"%", "°C", "/s", " "}) shown.remove(QString::fromUtf8(unit));
  return shown;
}

QImage squareCanvas(int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// The plate of a metric inside `side`: its shape tells which metric it is.
QPainterPath plateShape(SystemMetric metric, double side) {
  const double pin = std::max(1.0, std::round(side / 11));  // pins and notches
  const QRectF body(pin, pin, side - 2 * pin, side - 2 * pin);
  const double radius = std::max(1.5, side / 8);
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  switch (metric) {
    case SystemMetric::temperature:
      path.addEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
      return path;
    case SystemMetric::cpu:
    case SystemMetric::gpu: {
      path.addRoundedRect(body, radius, radius);
      QPainterPath pins;
      for (double at : {side * 0.3, side * 0.7 - pin}) {
        if (metric == SystemMetric::cpu) {
          pins.addRect(QRectF(0, at, pin, pin));
          pins.addRect(QRectF(side - pin, at, pin, pin));
        } else {
          pins.addRect(QRectF(at, 0, pin, pin));
          pins.addRect(QRectF(at, side - pin, pin, pin));
        }
      }
      QPainterPath whole = path.united(pins);
      return whole;
    }
    case SystemMetric::memory: {
      path.addRoundedRect(QRectF(0, pin, side, side - 2 * pin), radius / 2, radius / 2);
      QPainterPath notches;
      for (double at : {side * 0.25, side * 0.62}) notches.addRect(QRectF(at, side - 2 * pin, pin * 1.5, pin));
      return path.subtracted(notches);
    }
    case SystemMetric::disk:
    case SystemMetric::network:
      path.addRoundedRect(QRectF(0, pin, side, side - 2 * pin), radius, radius);
      return path;
  }
  return path;
}

QImage plate(SystemMetric metric, const Line& line, int side) {
  QImage image = squareCanvas(side);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const TrayPlate::Colors colours = TrayPlate::colors(line.level);
  const QPainterPath shape = plateShape(metric, side);
  painter.setPen(QPen(colours.edge, 1));
  painter.setBrush(colours.fill);
  painter.drawPath(shape);
  const double pin = std::max(1.0, std::round(side / 11.0));
  if (metric == SystemMetric::disk) {
    // The drive's slot along the bottom.
    painter.setPen(QPen(colours.edge, std::max(1.0, side / 22.0)));
    painter.drawLine(QPointF(side * 0.25, side - 2.5 * pin), QPointF(side * 0.75, side - 2.5 * pin));
  }
  const double inner = side - 2 * pin - 2;
  painter.setPen(colours.text);
  painter.setFont(TrayPlate::fittedFont(QStringLiteral("100"), inner, side * 0.5));
  TrayPlate::drawCentred(painter, digits(line.text), QPointF(side / 2.0, metric == SystemMetric::disk ? side / 2.0 - pin / 2 : side / 2.0));
  return image;
}

// Network: the up and down rates in two rows on one plate, a small triangle before each.
QImage rows(const std::vector<Line>& lines, int side) {
  QImage image = squareCanvas(side);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const TrayPlate::Colors colours = TrayPlate::colors(MetricLevel::normal);
  painter.setPen(QPen(colours.edge, 1));
  painter.setBrush(colours.fill);
  painter.drawPath(plateShape(SystemMetric::network, side));
  const double arrow = std::max(2.0, std::round(side / 7.0));
  const double rowHeight = (side - 2.0) / 2;
  const double textWidth = side - arrow - 4;
  painter.setFont(TrayPlate::fittedFont(QStringLiteral("888K"), textWidth, rowHeight * 0.72));
  for (size_t i = 0; i < lines.size() && i < 2; ++i) {
    const double centreY = 1 + rowHeight * (static_cast<double>(i) + 0.5);
    const bool up = lines[i].arrow && *lines[i].arrow == "↑";
    if (lines[i].arrow) {
      QPolygonF triangle;
      const double left = 1.5, half = arrow / 2;
      if (up) triangle << QPointF(left, centreY + half) << QPointF(left + arrow, centreY + half) << QPointF(left + half, centreY - half);
      else triangle << QPointF(left, centreY - half) << QPointF(left + arrow, centreY - half) << QPointF(left + half, centreY + half);
      painter.setPen(Qt::NoPen);
      painter.setBrush(colours.text);
      painter.drawPolygon(triangle);
    }
    painter.setPen(TrayPlate::colors(lines[i].level).text);
    const double centreX = lines[i].arrow ? arrow + 2 + textWidth / 2 : side / 2.0;
    TrayPlate::drawCentred(painter, digits(lines[i].text), QPointF(centreX, centreY));
  }
  return image;
}
}  // namespace

std::vector<Line> placeholder() { return {Line{std::nullopt, kPlaceholderText, MetricLevel::normal}}; }

std::vector<Line> lines(SystemMetric metric, const std::optional<SystemReading>& reading) {
  if (!reading) return placeholder();
  switch (metric) {
    case SystemMetric::network: {
      const NetworkUsage network = reading->network.value_or(NetworkUsage{});
      return {Line{"\u2191", MetricFormat::compactRate(network.outRate), MetricLevel::normal},
              Line{"\u2193", MetricFormat::compactRate(network.inRate), MetricLevel::normal}};
    }
    case SystemMetric::temperature: {
      if (!reading->temperatures || !reading->temperatures->cpu) return placeholder();
      const double t = *reading->temperatures->cpu;
      const auto text = rounded(t, "°C");
      if (!text) return placeholder();
      return {Line{std::nullopt, *text, temperatureLevel(t)}};
    }
    case SystemMetric::cpu:
    case SystemMetric::gpu:
    case SystemMetric::memory:
    case SystemMetric::disk: break;
  }
  const auto f = reading->fraction(metric);
  if (!f) return placeholder();
  const auto text = rounded(100 * *f, "%");
  if (!text) return placeholder();
  return {Line{std::nullopt, *text, fractionLevel(*f)}};
}

std::string key(const std::vector<Line>& lines) {
  std::string result;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) result += '/';
    result += lines[i].text;
    result += '|';
    result += levelName(lines[i].level);
  }
  return result;
}

std::string accessibilityText(SystemMetric metric, const std::vector<Line>& lines) {
  std::string text = displayName(metric);
  for (const auto& line : lines) text += " " + line.text;
  return text;
}

std::string label(const std::vector<Line>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += " ";
    text += line.arrow.value_or("") + line.text;
  }
  return text;
}

QImage picture(SystemMetric metric, const std::vector<Line>& lines, int side) {
  const Line first = lines.empty() ? placeholder().front() : lines.front();
  if (metric == SystemMetric::network) return rows(lines.empty() ? placeholder() : lines, side);
  return plate(metric, first, side);
}

}  // namespace vesk::MetricIcon
