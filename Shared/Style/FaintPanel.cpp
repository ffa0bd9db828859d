/*
 * Paints a rounded, faintly tinted rectangle as the panel's own background.
 */
#include "Shared/Style/FaintPanel.h"

#include <QPainter>
#include <QPainterPath>

#include "Shared/Style/DetailStyle.h"

namespace vesk {

FaintPanel::FaintPanel(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {}

void FaintPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  QColor fill = DetailStyle::quaternary(palette());
  // Quaternary sets an alpha of 0.14, so an opacity of 0.5 ends up at 0.07.
  fill.setAlphaF(fill.alphaF() * opacity_);
  painter.fillPath(shape, fill);
}

}  // namespace vesk
