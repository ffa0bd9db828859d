#pragma once
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "App/DiskHistory/DiskGrowthScreen.h"

namespace vesk {

// Measured available space over the chosen period: one blue dot per reading, never joined, so
// the times the history did not record stay empty. The value axis is titled "Available GB".
class DiskGrowthChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 160;
  static constexpr double kDotRadius = 2.5;

  // The value axis: its bounds and the values it labels, on a 1, 2 or 5 step.
  struct Axis {
    double low = 0;
    double high = 1;
    std::vector<double> ticks;
    bool operator==(const Axis&) const = default;
  };

  DiskGrowthChart(std::vector<DiskGrowthScreen::ChartPoint> points, double start, double end, std::string locale,
                  QWidget* parent = nullptr);

  // Bounds around the points' values with about three steps between them; a single value or
  // equal values get a step above and below.
  static Axis axis(const std::vector<DiskGrowthScreen::ChartPoint>& points);
  // The points in `plot`: the period from `start` to `end` left to right, the axis bottom to top.
  static std::vector<QPointF> place(const std::vector<DiskGrowthScreen::ChartPoint>& points, double start, double end,
                                    const Axis& axis, const QRectF& plot);
  // A tick's label, with as many fraction digits as the axis step needs (64.5 beside 64.0).
  static QString tickLabel(double value, const Axis& axis, std::string_view locale);

  QSize sizeHint() const override { return {480, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<DiskGrowthScreen::ChartPoint> points_;
  double start_;
  double end_;
  std::string locale_;
};

}  // namespace vesk
