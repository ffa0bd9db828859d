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

// How tall digits are in a slot: a one-line value takes half the slot, each of the network's
// two rows a little less than that shared by two.
int valueHeight(int side) { return std::max(6, side / 2); }
int rowHeight(int side) { return std::max(5, static_cast<int>(side * 0.38)); }

// The size of the marks that tell the metrics apart (pins, notches), kept to the bands above
// and below the digits so the digits can take the slot's whole width.
double markSize(int side) { return std::max(1.0, std::round(side / 11.0)); }

// The plate of a one-line metric inside `side`: its outline tells which metric it is: a chip
// with pins on top and bottom (processor), a card with its connector's teeth along the bottom
// (graphics), a memory stick with notches cut into its lower edge (memory), a drive's can with
// its lid (disk), a round-cornered plate (temperature).
QPainterPath plateShape(SystemMetric metric, int side) {
  const double s = side, m = markSize(side);
  const double radius = std::max(1.5, s / 8);
  QPainterPath path;
  switch (metric) {
    case SystemMetric::cpu: {
      path.addRoundedRect(QRectF(0.5, m, s - 1, s - 2 * m), radius, radius);
      QPainterPath pins;
      for (double at : {0.25, 0.5, 0.75}) {
        pins.addRect(QRectF(std::round(s * at - m / 2), 0, m, m + 1));
        pins.addRect(QRectF(std::round(s * at - m / 2), s - m - 1, m, m + 1));
      }
      return path.united(pins);
    }
    case SystemMetric::gpu: {
      path.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - m - 0.5), radius, radius);
      QPainterPath teeth;
      for (double x = std::round(s * 0.4); x + m <= s - radius; x += 2 * m) teeth.addRect(QRectF(x, s - m - 1, m, m + 1));
      return path.united(teeth);
    }
    case SystemMetric::memory: {
      path.addRoundedRect(QRectF(0.5, m, s - 1, s - 2 * m), radius / 2, radius / 2);
      QPainterPath notches;
      for (double at : {0.22, 0.62}) notches.addRect(QRectF(std::round(s * at), s - 2 * m, std::max(2.0, 1.5 * m), m + 1));
      return path.subtracted(notches);
    }
    case SystemMetric::disk: {
      // A can: its top and bottom are ellipses as deep as the band above the digits allows.
      const double lid = std::max(1.0, ((s - valueHeight(side)) / 2 - 0.5) / 2);
      path.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s / 2, lid);
      return path;
    }
    case SystemMetric::temperature:
      path.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.35, s * 0.35);
      return path;
    case SystemMetric::network:
      path.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), radius, radius);
      return path;
  }
  return path;
}

// Where digits may go: the slot's width inside the rim.
QRectF digitBox(int side, double top, double height) { return {1.5, top, side - 3.0, height}; }

QImage plate(SystemMetric metric, const Line& line, int side) {
  QImage image = squareCanvas(side);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const TrayPlate::Colors colours = TrayPlate::colors(line.level);
  painter.setPen(QPen(colours.edge, 1));
  painter.setBrush(colours.fill);
  painter.drawPath(plateShape(metric, side));
  if (metric == SystemMetric::disk) {
    // The lid's front edge.
    const double lid = std::max(1.0, ((side - valueHeight(side)) / 2.0 - 0.5) / 2);
    QPainterPath edge;
    edge.moveTo(1, lid);
    edge.arcTo(QRectF(1, 0.5, side - 2.0, 2 * lid), 180, 180);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
  }
  painter.setPen(colours.text);
  TrayPlate::drawDigits(painter, digits(line.text), digitBox(side, 0, side), valueHeight(side));
  return image;
}

// Network: the up and down rates in two rows on one plate, a small triangle before each.
QImage rows(const std::vector<Line>& lines, int side) {
  QImage image = squareCanvas(side);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const TrayPlate::Colors colours = TrayPlate::colors(MetricLevel::normal);
  painter.setPen(QPen(colours.edge, 1));
  painter.setBrush(colours.fill);
  painter.drawPath(plateShape(SystemMetric::network, side));
  const int height = rowHeight(side);
  const double gap = markSize(side);
  const double arrow = std::max(3.0, std::round(height * 0.5));
  for (size_t i = 0; i < lines.size() && i < 2; ++i) {
    // One row: centred; two: one above and one below the middle, `gap` apart.
    const double top = lines.size() == 1 ? (side - height) / 2.0 : i == 0 ? side / 2.0 - gap / 2 - height : side / 2.0 + gap / 2;
    const QRectF box = digitBox(side, top, height);
    QRectF text = box;
    if (lines[i].arrow) {
      const bool up = *lines[i].arrow == "\u2191";
      const double left = box.left(), mid = box.center().y(), half = arrow / 2;
      QPolygonF triangle;
      if (up) triangle << QPointF(left, mid + half) << QPointF(left + arrow, mid + half) << QPointF(left + half, mid - half);
      else triangle << QPointF(left, mid - half) << QPointF(left + arrow, mid - half) << QPointF(left + half, mid + half);
      painter.setPen(Qt::NoPen);
      painter.setBrush(colours.text);
      painter.drawPolygon(triangle);
      text.setLeft(left + arrow + 1);
    }
    painter.setPen(TrayPlate::colors(lines[i].level).text);
    TrayPlate::drawDigits(painter, lines[i].glyphs ? qs(*lines[i].glyphs) : digits(lines[i].text), text, height);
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
      return {Line{"\u2191", MetricFormat::compactRate(network.outRate), MetricLevel::normal,
                   MetricFormat::panelRate(network.outRate), MetricFormat::labelRate(network.outRate)},
              Line{"\u2193", MetricFormat::compactRate(network.inRate), MetricLevel::normal,
                   MetricFormat::panelRate(network.inRate), MetricFormat::labelRate(network.inRate)}};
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

std::vector<Line> held(const std::vector<Line>& fresh, const std::optional<SystemReading>& reading,
                       const std::optional<ShownValue>& last) {
  if (fresh != placeholder() || !reading || !last) return fresh;
  const auto age = reading->date - last->date;
  return age >= std::chrono::seconds(0) && age < kHold ? last->lines : fresh;
}

std::string key(const std::vector<Line>& lines) {
  std::string result;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) result += '/';
    if (lines[i].glyphs) result += *lines[i].glyphs + ':';
    result += lines[i].text;
    result += '|';
    result += levelName(lines[i].level);
  }
  return result;
}

std::string accessibilityText(SystemMetric metric, const std::vector<Line>& lines) {
  std::string text = displayName(metric);
  for (const auto& line : lines) text += " " + line.arrow.value_or("") + line.text;
  return text;
}

std::string label(const std::vector<Line>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += " ";
    text += line.arrow.value_or("") + line.labelText.value_or(line.text);
  }
  return text;
}

std::vector<Line> withoutText(std::vector<Line> lines) {
  for (auto& line : lines) {
    line.text.clear();
    line.glyphs.reset();
    line.labelText.reset();
  }
  return lines;
}

QImage picture(SystemMetric metric, const std::vector<Line>& lines, int side) {
  const Line first = lines.empty() ? placeholder().front() : lines.front();
  if (metric == SystemMetric::network) return rows(lines.empty() ? placeholder() : lines, side);
  return plate(metric, first, side);
}

}  // namespace vesk::MetricIcon
