#pragma once
#include <QWidget>

#include "Shared/Style/UsageStyle.h"

namespace vesk {

// A 4-point capsule track with a fill as wide as the fraction, never narrower than 3 points.
class UsageBar : public QWidget {
 public:
  static constexpr int kHeight = 4;
  static constexpr double kMinimumFill = 3;

  explicit UsageBar(QWidget* parent = nullptr);
  void setFraction(double fraction);
  double fraction() const { return fraction_; }

  // The fill's width for an available width.
  static double fillWidth(double available, double fraction);
  // Paints a bar into `rect` (shared with the rows that draw their bar inline).
  static void paint(QPainter& painter, const QRectF& rect, double fraction, const QColor& foreground);

  QSize sizeHint() const override { return {120, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_ = 0;
};

}  // namespace vesk
