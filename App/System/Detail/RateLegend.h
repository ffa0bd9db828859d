#pragma once
#include <QColor>
#include <QWidget>

namespace vesk {

// A colour square and a compact rate, right-aligned in a 66-point column.
class RateLegend : public QWidget {
  Q_OBJECT
 public:
  explicit RateLegend(QColor color, QWidget* parent = nullptr);
  void setValue(double bytesPerSecond);
  QString text() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  double value_ = 0;
};

}  // namespace vesk
