#include "App/System/MetricIcon.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "App/TrayColors.h"
#include "Core/System/MetricFormat.h"

namespace vesk::MetricIcon {
namespace {

constexpr const char* kPlaceholderText = "\u2013";

struct Fonts {
  QFont label, value, row;
};

// Created once and shared by every item.
const Fonts& fonts() {
  static const Fonts shared = [] {
    const QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    auto make = [&](int pixels, QFont::Weight weight) {
      QFont font = base;
      font.setPixelSize(pixels);
      font.setWeight(weight);
      return font;
    };
    return Fonts{make(7, QFont::Light), make(12, QFont::Normal), make(9, QFont::Medium)};
  }();
  return shared;
}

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

QImage canvas(double width, qreal dpr) {
  QImage image(QSize(static_cast<int>(std::ceil(width * dpr)), static_cast<int>(std::ceil(kHeight * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  return image;
}

// Coordinates below follow the layout rules, measured from the bottom edge; Qt's y grows down.
double fromBottom(double y) { return kHeight - y; }

QImage labeledValue(const char* label, const Line& line, qreal dpr) {
  constexpr double kWidth = 32;
  QImage image = canvas(kWidth, dpr);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(fonts().label);
  painter.setPen(TrayColors::label());
  painter.drawText(QPointF(0, fromBottom(12)), QString::fromLatin1(label));
  painter.setFont(fonts().value);
  painter.setPen(TrayColors::forLevel(line.level));
  painter.drawText(QPointF(0, fromBottom(1)), qs(line.text));
  return image;
}

QImage rows(const std::vector<Line>& lines, qreal dpr) {
  const QFontMetricsF metrics(fonts().row);
  const double arrowWidth = std::ceil(metrics.horizontalAdvance(QStringLiteral("\u2193")));
  const double valueWidth = std::ceil(metrics.horizontalAdvance(QStringLiteral("888 K/s")));
  const double lineHeight = metrics.height();
  QImage image = canvas(3 + arrowWidth + valueWidth, dpr);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(fonts().row);
  const double rowHeight = kHeight / static_cast<double>(lines.empty() ? 1 : lines.size());
  const double offset = (rowHeight - lineHeight) * 0.5;
  for (size_t i = 0; i < lines.size(); ++i) {
    const double y = kHeight - static_cast<double>(i + 1) * rowHeight + offset;
    const double top = fromBottom(y + lineHeight);
    painter.setPen(TrayColors::label());
    painter.drawText(QRectF(0, top, arrowWidth, lineHeight), Qt::AlignLeft | Qt::AlignTop,
                     qs(lines[i].arrow.value_or("")));
    painter.setPen(TrayColors::forLevel(lines[i].level));
    painter.drawText(QRectF(arrowWidth + 3, top, valueWidth, lineHeight), Qt::AlignRight | Qt::AlignTop,
                     qs(lines[i].text));
  }
  return image;
}

// A flame outline in a 9 x 11 box, the temperature item's symbol.
const QPainterPath& flame() {
  static const QPainterPath path = [] {
    QPainterPath p;
    p.moveTo(4.5, 0);
    p.cubicTo(5.5, 2.5, 9, 4.5, 9, 7.2);
    p.cubicTo(9, 9.4, 7, 11, 4.5, 11);
    p.cubicTo(2, 11, 0, 9.4, 0, 7.2);
    p.cubicTo(0, 5.6, 1, 4.4, 2, 3.6);
    p.cubicTo(2.1, 4.8, 2.6, 5.6, 3.3, 6);
    p.cubicTo(3.2, 3.8, 3.6, 1.8, 4.5, 0);
    p.closeSubpath();
    return p;
  }();
  return path;
}

QImage flameValue(const Line& line, qreal dpr) {
  const QColor color = TrayColors::forLevel(line.level);
  const QRectF symbol = flame().boundingRect();
  const double symbolWidth = std::ceil(symbol.width());
  const QFontMetricsF metrics(fonts().value);
  const double referenceWidth = std::ceil(metrics.horizontalAdvance(QStringLiteral("100°C")));
  QImage image = canvas(symbolWidth + 2 + referenceWidth, dpr);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(flame().translated(0, (kHeight - symbol.height()) * 0.5));
  painter.setFont(fonts().value);
  painter.setPen(color);
  const QString text = qs(line.text);
  const double textHeight = metrics.height();
  painter.drawText(QRectF(symbolWidth + 2, (kHeight - textHeight) * 0.5, referenceWidth + 4, textHeight),
                   Qt::AlignLeft | Qt::AlignTop, text);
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

QImage image(SystemMetric metric, const std::vector<Line>& lines, qreal devicePixelRatio) {
  const Line first = lines.empty() ? placeholder().front() : lines.front();
  const auto draw = [&] {
    switch (metric) {
      case SystemMetric::cpu: return labeledValue("CPU", first, devicePixelRatio);
      case SystemMetric::gpu: return labeledValue("GPU", first, devicePixelRatio);
      case SystemMetric::memory: return labeledValue("RAM", first, devicePixelRatio);
      case SystemMetric::disk: return labeledValue("SSD", first, devicePixelRatio);
      case SystemMetric::network: return rows(lines, devicePixelRatio);
      case SystemMetric::temperature: break;
    }
    return flameValue(first, devicePixelRatio);
  };
  return TrayColors::withHalo(draw());
}

}  // namespace vesk::MetricIcon
