/*
 * Shapes a line again only when its words or font changed, then works out the drawing position
 * from the box and alignment itself, since a static text is drawn at a point.
 */
#include "App/System/Detail/KeptText.h"

#include <QPainter>
#include <cmath>

namespace vesk {

void KeptText::draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text) {
  if (!prepared_ || shaped_.text() != text || font_ != painter.font()) {
    font_ = painter.font();
    shaped_.setTextFormat(Qt::PlainText);
    shaped_.setText(text);
    shaped_.prepare(QTransform(), font_);
    prepared_ = true;
  }
  const QSizeF size = shaped_.size();
  QPointF at = box.topLeft();
  // A text 40 wide, centred in a box from 10 to 110, starts at 10 + (100 - 40) / 2 = 40.
  if (alignment & Qt::AlignRight) at.setX(box.right() - size.width());
  else if (alignment & Qt::AlignHCenter) at.setX(box.left() + (box.width() - size.width()) / 2);
  if (alignment & Qt::AlignBottom) at.setY(box.bottom() - size.height());
  else if (alignment & Qt::AlignVCenter) at.setY(box.top() + (box.height() - size.height()) / 2);
  // Whole pixels, as QPainter::drawText places a line in a box.
  painter.drawStaticText(QPointF(std::round(at.x()), std::round(at.y())), shaped_);
}

}  // namespace vesk
