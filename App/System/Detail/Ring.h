#pragma once
#include <QFont>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "App/System/Detail/KeptText.h"
#include "App/System/Detail/RingSegment.h"

namespace vesk {

// A donut of coloured segments, clockwise from 12 o'clock, around a centre text.
class Ring : public QWidget {
  Q_OBJECT
 public:
  // The part of the circle a segment covers, as fractions of the full turn.
  struct Arc {
    double start = 0;
    double end = 0;
    QColor color;
    bool operator==(const Arc&) const = default;
  };

  Ring(std::vector<RingSegment> segments, QString text, int diameter, int lineWidth,
       QWidget* parent = nullptr);

  // Each segment's start: the sum of the clamped fractions before it (not capped at 1).
  static std::vector<double> offsets(const std::vector<RingSegment>& segments);
  // The visible arcs: segments that start before the full circle, cut at it.
  static std::vector<Arc> arcs(const std::vector<RingSegment>& segments);
  // The centre font: 0.2 × diameter at medium weight, shrunk down to 0.6 of that until `text`
  // fits `width`.
  static QFont centreFont(const QString& text, int diameter, int width);

  void set(std::vector<RingSegment> segments, QString text);
  const std::vector<RingSegment>& segments() const { return segments_; }
  const QString& text() const { return text_; }
  int diameter() const { return diameter_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The centre text as drawn: its font and the text cut to fit.
  struct Centre {
    QFont font;
    QString shown;
  };
  std::vector<RingSegment> segments_;
  QString text_;
  int diameter_;
  int lineWidth_;
  // Finding the font shapes the text at each size tried; it changes only with the text.
  std::optional<Centre> centre_;
  KeptText centreText_;
};

// The half-circle shapes of the pressure gauge, for a rectangle r: centred on the middle of
// r's bottom edge, radius min(width / 2, height) − 4, fraction p at 180° + 180° × p with y
// growing downwards (0 = 9 o'clock, 0.5 = up, 1 = 3 o'clock).
namespace GaugeArc {
QPointF centre(const QRectF& rect);
double radius(const QRectF& rect);
QPointF point(const QRectF& rect, double fraction, double length);
QPainterPath path(const QRectF& rect, double start, double end);
}  // namespace GaugeArc

namespace GaugeNeedle {
// From the centre 0.72 × radius long towards the fraction's angle.
QLineF line(const QRectF& rect, double fraction);
}  // namespace GaugeNeedle

}  // namespace vesk
