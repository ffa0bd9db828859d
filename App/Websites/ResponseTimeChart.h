#pragma once
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <string>
#include <vector>

#include "Core/SiteHistory/LatencyPoint.h"

namespace vesk {

// Response times of one site over time: a monotone cubic line through the points and the area
// below it in blue at 12 % opacity, with "ms" on the value axis.
class ResponseTimeChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 140;
  static constexpr double kFillOpacity = 0.12;

  ResponseTimeChart(std::vector<LatencyPoint> points, std::string locale, QWidget* parent = nullptr);

  // The points placed in `plot`: time left to right, 0 ms at the bottom, the largest value at the
  // top.
  static std::vector<QPointF> place(const std::vector<LatencyPoint>& points, const QRectF& plot);
  // A curve through every point that never overshoots between two of them (Fritsch–Carlson), so
  // it neither dips below 0 ms nor rises above the neighbouring values.
  static QPainterPath monotoneCurve(const std::vector<QPointF>& points);
  // The value axis's top label: the largest value in whole milliseconds, in the locale.
  static QString topLabel(double milliseconds, const std::string& locale);

  QSize sizeHint() const override { return {480, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<LatencyPoint> points_;
  std::string locale_;
};

}  // namespace vesk
