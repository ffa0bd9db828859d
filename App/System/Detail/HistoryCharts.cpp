/*
 * Draws the small charts of the detail view: filled areas over time, mirrored rates, per-core bars
 * and a stacked capsule. The first three derive from ChartPanel, whose paintEvent() copies a
 * cached backdrop and then calls the subclass's drawPlot(), clipped to the plot. Setters store new
 * data and ask for a repaint only if it differs, while static functions turn values into shapes
 * without touching a widget. Whatever the backdrop depends on must call backdropChanged() when it
 * changes, or the old picture stays on screen.
 */
#include "App/System/Detail/HistoryCharts.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>

#include "Shared/Style/DetailStyle.h"
#include "Core/System/MetricFormat.h"

namespace vesk {
namespace {

constexpr double kFillOpacity = 0.85;

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

// Scales the alpha the colour already has instead of replacing it: alpha 0.5 at opacity 0.5 gives
// 0.25.
QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

// Outline of an area between the line `base` and the values' points, in slot order.
QPolygonF outline(const std::vector<double>& values, const QRectF& plot, double base,
                  const std::function<double(double)>& yOf) {
  // One point spans no area. Leaving early also means that front() and back() below have points to
  // read.
  if (values.size() < 2) return {};
  QPolygonF polygon;
  // At most the newest 60 values are used. With 70 values, first is 10 and its slot is 60 - 70 +
  // 10 = 0, the left edge; with 3 values the slots are 57, 58 and 59.
  const size_t count = std::min<size_t>(values.size(), ChartSlots::kCount);
  const size_t first = values.size() - count;  // older values would fall left of the plot
  for (size_t i = first; i < values.size(); ++i) {
    const double x = ChartSlots::x(plot, ChartSlots::position(i, values.size()));
    polygon << QPointF(x, yOf(values[i]));
  }
  // Closes the shape along the base line, from under the newest point back to under the oldest
  // one.
  polygon << QPointF(polygon.back().x(), base) << QPointF(polygon.front().x(), base);
  return polygon;
}

}  // namespace

namespace ChartSlots {
// 60 slots have 59 gaps between them, so slot 0 lies on the left edge and slot 59 on the right. In
// a plot 590 wide, slot 57 is 570 from the left.
double x(const QRectF& plot, double position) {
  return plot.left() + position * plot.width() / (kCount - 1);
}
}  // namespace ChartSlots

ChartPanel::ChartPanel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF ChartPanel::plotRect() const {
  return QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

void ChartPanel::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The picture is missing at first and after backdropChanged(). The ratio is compared as well,
  // since a window moved to another screen may need a different pixel density.
  if (backdrop_.isNull() || backdrop_.devicePixelRatio() != ratio) {
    // The pixmap is sized in device pixels, 200 × 80 for a 100 × 40 widget at ratio 2. Setting its
    // ratio lets the drawing below go on in widget coordinates.
    backdrop_ = QPixmap(size() * ratio);
    backdrop_.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content; clearing it keeps the corners outside the rounded
    // background transparent.
    backdrop_.fill(Qt::transparent);
    QPainter picture(&backdrop_);
    picture.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 6, 6);
    picture.fillPath(background, withOpacity(DetailStyle::quaternary(palette()), 0.5));
    // The clip is set after the background is filled, because the background covers the padding
    // too and only the subclass's part is confined to the plot.
    picture.setClipRect(plotRect());
    drawBackdrop(picture, plotRect());
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, backdrop_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(plotRect());
  drawPlot(painter, plotRect());
}

void ChartPanel::drawBackdrop(QPainter&, const QRectF&) {}

void ChartPanel::changeEvent(QEvent* event) {
  // The backdrop's colours come from the palette, so a theme change makes the cached picture
  // outdated.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) backdropChanged();
  QWidget::changeEvent(event);
}

void ChartPanel::resizeEvent(QResizeEvent* event) {
  backdropChanged();
  QWidget::resizeEvent(event);
}

UsageAreaChart::UsageAreaChart(QColor color, std::optional<Domain> domain, int height, QWidget* parent)
    : ChartPanel(parent), color_(std::move(color)), domain_(domain) {
  setFixedHeight(height);
}

// Maps values linearly onto the plot's height. With the domain 0 to 1, a plot bottom at 100 and a
// height of 80, the value 0.25 lands at y = 100 - 20 = 80.
QPolygonF UsageAreaChart::area(const std::vector<double>& values, const std::optional<Domain>& domain,
                               const QRectF& plot) {
  double low = 0;
  double high = 1;
  if (domain) {
    std::tie(low, high) = *domain;
  } else {
    // Like an automatic scale: from zero (or the lowest value below it) to the highest value.
    low = 0;
    high = 0;
    for (double value : values) {
      low = std::min(low, finiteOrZero(value));
      high = std::max(high, finiteOrZero(value));
    }
  }
  // Keeps the division below away from zero. A list of zeros gives low = high = 0, becomes 0 to 1
  // and is drawn flat on the bottom edge.
  if (!(high > low)) high = low + 1;
  auto yOf = [&](double value) {
    const double clamped = std::clamp(finiteOrZero(value), low, high);
    return plot.bottom() - (clamped - low) / (high - low) * plot.height();
  };
  // The base is the height of zero, not always the bottom: values from -2 to 6 put it a quarter of
  // the way up. If a domain excludes zero, clamping moves the base to the nearer edge.
  return outline(values, plot, yOf(0), yOf);
}

void UsageAreaChart::setValues(std::vector<double> values) {
  // NaN is unequal to itself, so a list that holds one repaints on every call.
  if (values == values_) return;
  values_ = std::move(values);
  update();
}

void UsageAreaChart::drawPlot(QPainter& painter, const QRectF& plot) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(color_, kFillOpacity));
  painter.drawPolygon(area(values_, domain_, plot));
}

MirroredRateChart::MirroredRateChart(bool showsScale, int height, QWidget* parent)
    : ChartPanel(parent), showsScale_(showsScale) {
  setFixedHeight(height);
}

// The floor of 1 lets area() divide by the peak even when both lists are empty or idle.
double MirroredRateChart::peak(const std::vector<double>& down, const std::vector<double>& up) {
  double largest = 0;
  for (const auto* list : {&down, &up}) {
    for (double value : *list) {
      if (std::isfinite(value)) largest = std::max(largest, value);
    }
  }
  return std::max(1.0, largest);
}

std::optional<QString> MirroredRateChart::scaleLabel(bool showsScale, double peak) {
  if (!showsScale) return std::nullopt;
  return QString::fromStdString(MetricFormat::compactRate(peak));
}

// Each series gets half of the height. With the middle at 50, a height of 80 and a peak of 1000, a
// rate of 250 is a quarter of 40, so it lies at y = 40 upwards or y = 60 downwards.
QPolygonF MirroredRateChart::area(const std::vector<double>& values, double peak, bool upwards,
                                  const QRectF& plot) {
  const double middle = plot.center().y();
  const double half = plot.height() / 2;
  auto yOf = [&](double value) {
    const double share = std::clamp(finiteOrZero(value) / peak, 0.0, 1.0);
    return upwards ? middle - share * half : middle + share * half;
  };
  return outline(values, plot, middle, yOf);
}

void MirroredRateChart::setSeries(std::vector<double> down, std::vector<double> up) {
  if (down == down_ && up == up_) return;
  down_ = std::move(down);
  up_ = std::move(up);
  update();
}

void MirroredRateChart::drawPlot(QPainter& painter, const QRectF& plot) {
  // One peak scales both series, so equal distances from the middle mean equal rates.
  const double top = peak(down_, up_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(DetailPalette::upload(), kFillOpacity));
  painter.drawPolygon(area(up_, top, true, plot));
  painter.setBrush(withOpacity(DetailPalette::download(), kFillOpacity));
  painter.drawPolygon(area(down_, top, false, plot));
  if (auto label = scaleLabel(showsScale_, top)) {
    QFont font = DetailStyle::monospacedDigits(DetailStyle::caption());
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(DetailStyle::secondary(palette()));
    const QRectF inner = plot.adjusted(2, 2, -2, -2);
    // The same text stands at the top and bottom edges, since both are one peak away from the
    // middle line.
    painter.drawText(inner, Qt::AlignTop | Qt::AlignLeft, *label);
    painter.drawText(inner, Qt::AlignBottom | Qt::AlignLeft, *label);
  }
}

CoreBars::CoreBars(QWidget* parent) : ChartPanel(parent) {
  // Adding the padding twice makes the widget 52 high and the plot exactly one full bar.
  setFixedHeight(static_cast<int>(kBarHeight) + 2 * kPadding);
}

double CoreBars::levelHeight(double value) {
  // NaN has to be caught first: it fails both comparisons, and std::max would return it as the
  // height. Otherwise 0.5 gives 22, and 0.03 gives 1.32, which is raised to 2.
  if (std::isnan(value) || value <= 0) return 2;
  if (value > 1) return kBarHeight;
  return std::max(kBarHeight * value, 2.0);
}

QColor CoreBars::color(const std::vector<QColor>& colors, size_t index) {
  return index < colors.size() ? colors[index] : SystemColors::blue();
}

void CoreBars::set(std::vector<double> values, std::vector<QColor> colors) {
  if (values == values_ && colors == colors_) return;
  // The tracks depend on the number of bars, not on their levels. The sizes must be compared
  // before values_ is overwritten.
  if (values.size() != values_.size()) backdropChanged();
  values_ = std::move(values);
  colors_ = std::move(colors);
  update();
}

namespace {
constexpr double kCoreGap = 2;

// Width of one bar after the gaps are taken off: 8 bars in 190 leave 190 - 14 = 176, so 22 each.
// bars must not be 0, which both callers rule out. Too many bars for the width give 0 rather than
// a negative width.
double coreSlot(const QRectF& plot, std::size_t bars) {
  const double count = static_cast<double>(bars);
  return std::max(0.0, (plot.width() - kCoreGap * (count - 1)) / count);
}
}  // namespace

void CoreBars::drawBackdrop(QPainter& painter, const QRectF& plot) {
  if (values_.empty()) return;
  const double slot = coreSlot(plot, values_.size());
  const QColor track = withOpacity(DetailStyle::quaternary(palette()), 0.6);
  painter.setPen(Qt::NoPen);
  QPainterPath tracks;
  for (size_t i = 0; i < values_.size(); ++i) {
    // Must match the position in drawPlot(), or the levels would slip off their tracks.
    const double x = plot.left() + static_cast<double>(i) * (slot + kCoreGap);
    tracks.addRoundedRect(QRectF(x, plot.bottom() - kBarHeight, slot, kBarHeight), 2, 2);
  }
  painter.fillPath(tracks, track);
}

void CoreBars::drawPlot(QPainter& painter, const QRectF& plot) {
  if (values_.empty()) return;
  const double slot = coreSlot(plot, values_.size());
  painter.setPen(Qt::NoPen);
  for (size_t i = 0; i < values_.size(); ++i) {
    const double x = plot.left() + static_cast<double>(i) * (slot + kCoreGap);
    const double level = levelHeight(values_[i]);
    QPainterPath levelPath;
    levelPath.addRoundedRect(QRectF(x, plot.bottom() - level, slot, level), 2, 2);
    painter.fillPath(levelPath, color(colors_, i));
  }
}

StackedBar::StackedBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Returns one span per segment, even if nothing of it is visible. Width 100 with fractions 0.5,
// 0.4 and 0.3 gives spans at 0, 50 and 90 that are 50, 40 and 10 wide.
std::vector<StackedBar::Span> StackedBar::spans(const std::vector<RingSegment>& segments, double width) {
  std::vector<Span> result;
  double x = 0;
  for (const auto& segment : segments) {
    const double full = std::max(0.0, width) * drawnFraction(segment.fraction);
    const double shown = std::max(0.0, std::min(full, width - x));
    result.push_back({x, shown, segment.color});
    // Moves on by the full width, not the cut one, so segments after an overflow start past the
    // edge and get width 0.
    x += full;
  }
  return result;
}

void StackedBar::setSegments(std::vector<RingSegment> segments) {
  if (segments == segments_) return;
  segments_ = std::move(segments);
  update();
}

void StackedBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  // The clip rounds the ends of the bar, so the spans can be plain rectangles.
  painter.setClipPath(capsule);
  painter.fillRect(rect(), DetailStyle::quaternary(palette()));
  for (const auto& span : spans(segments_, width())) {
    painter.fillRect(QRectF(span.x, 0, span.width, height()), span.color);
  }
}

}  // namespace vesk
