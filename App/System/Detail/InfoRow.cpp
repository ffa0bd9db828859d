/*
 * Paints a label and value row with an optional colour swatch, and a small up/down badge. InfoRow
 * keeps its computed layout in placed_, which paintEvent() fills on demand and which the setters
 * and event handlers clear when text, font, size or swatch presence changes. A new input to
 * layout() therefore needs a matching reset.
 */
#include "App/System/Detail/InfoRow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "Shared/Style/DetailStyle.h"

namespace vesk {

InfoRow::InfoRow(QString label, QString value, std::optional<QColor> swatch, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(std::move(value)), swatch_(std::move(swatch)) {
  setFont(DetailStyle::callout());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Reads the members because the parameters of the same content have been moved from.
  setAccessibleName(label_ + QStringLiteral(" ") + value_);
}

// Places the swatch and label from the left and the value against the right edge; the label takes
// its room first. In a row 200 wide without a swatch, a label of 60 leaves 140 less kMinimumGap,
// and a value of 50 that fits starts at 150.
InfoRow::Layout InfoRow::layout(QSize size, const QFontMetrics& metrics, const QString& label,
                                const QString& value, bool hasSwatch) {
  Layout result;
  const int height = size.height();
  int x = 0;
  if (hasSwatch) {
    result.swatch = QRect(0, (height - kSwatchSide) / 2, kSwatchSide, kSwatchSide);
    x = kSwatchSide + kSpacing;
  }
  const int available = std::max(0, size.width() - x);
  const int natural = metrics.horizontalAdvance(label);
  const int labelWidth = std::min(natural, available);
  result.shownLabel = natural <= available ? label : metrics.elidedText(label, Qt::ElideRight, labelWidth);
  result.label = QRect(x, 0, labelWidth, height);
  const int valueRoom = std::max(0, size.width() - (x + labelWidth + kMinimumGap));
  result.shownValue =
      metrics.horizontalAdvance(value) <= valueRoom ? value : metrics.elidedText(value, Qt::ElideRight, valueRoom);
  // Measures the shortened text again, as it may be narrower than the room. The cap matters in
  // very narrow rows, where even an ellipsis can be too wide.
  const int valueWidth = std::min(metrics.horizontalAdvance(result.shownValue), valueRoom);
  result.value = QRect(size.width() - valueWidth, 0, valueWidth, height);
  return result;
}

void InfoRow::setValue(QString value) {
  if (value == value_) return;
  value_ = std::move(value);
  placed_.reset();
  setAccessibleName(label_ + QStringLiteral(" ") + value_);
  update();
}

void InfoRow::setSwatch(std::optional<QColor> swatch) {
  if (swatch == swatch_) return;
  // Only gaining or losing the swatch moves the label; a new colour keeps the layout. The test
  // must come before swatch_ is replaced.
  if (swatch.has_value() != swatch_.has_value()) placed_.reset();
  swatch_ = std::move(swatch);
  update();
}

void InfoRow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) placed_.reset();
  QWidget::changeEvent(event);
}

void InfoRow::resizeEvent(QResizeEvent* event) {
  placed_.reset();
  QWidget::resizeEvent(event);
}

QSize InfoRow::sizeHint() const {
  QFontMetrics metrics(font());
  int width = metrics.horizontalAdvance(label_) + kMinimumGap + metrics.horizontalAdvance(value_);
  if (swatch_) width += kSwatchSide + kSpacing;
  return {width, std::max(metrics.height(), kSwatchSide)};
}

// A minimum width of 0 lets the parent layout squeeze the row, and layout() then shortens the
// texts.
QSize InfoRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void InfoRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!placed_) placed_ = layout(size(), QFontMetrics(font()), label_, value_, swatch_.has_value());
  const Layout& placed = *placed_;
  if (placed.swatch) {
    QPainterPath path;
    path.addRoundedRect(QRectF(*placed.swatch), 2.5, 2.5);
    // swatch_ has a colour here: the rectangle exists only if one was set at layout time, and
    // removing it clears placed_.
    painter.fillPath(path, *swatch_);
  }
  painter.setPen(DetailStyle::secondary(palette()));
  shownLabel_.draw(painter, placed.label, Qt::AlignLeft | Qt::AlignVCenter, placed.shownLabel);
  painter.setFont(DetailStyle::monospacedDigits(font()));
  painter.setPen(DetailStyle::primary(palette()));
  shownValue_.draw(painter, placed.value, Qt::AlignRight | Qt::AlignVCenter, placed.shownValue);
}

StatusBadge::StatusBadge(bool isUp, QWidget* parent) : QWidget(parent), isUp_(isUp) {
  // The size is fixed, so setUp() needs a repaint but no new layout.
  setFixedSize(58, 16);
  QFont font = DetailStyle::withWeight(DetailStyle::caption2(), QFont::Bold);
  setFont(font);
  setAccessibleName(text(isUp_));
}

QColor StatusBadge::fill(bool isUp) { return isUp ? SystemColors::green() : SystemColors::red(); }

void StatusBadge::setUp(bool isUp) {
  if (isUp == isUp_) return;
  isUp_ = isUp;
  // The state is otherwise only painted, so the accessible name has to follow each change.
  setAccessibleName(text(isUp_));
  update();
}

void StatusBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 4, 4);
  painter.fillPath(path, fill(isUp_));
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, text(isUp_));
}

}  // namespace vesk
