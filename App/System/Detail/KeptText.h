#pragma once
#include <QFont>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;

namespace vesk {

// A one-line text shaped once and then drawn from its kept glyph positions until its words or
// its font change: the open detail repaints every 2 seconds, and most of its texts stay the same.
class KeptText {
 public:
  // Draws `text` with the painter's font and pen, placed in `box` by `alignment` as
  // QPainter::drawText places a single line.
  void draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text);

 private:
  QStaticText shaped_;
  QFont font_;
  bool prepared_ = false;
};

}  // namespace vesk
