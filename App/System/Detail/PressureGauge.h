#pragma once
#include <QString>
#include <QWidget>

#include "Core/System/SystemReading.h"

namespace vesk {

// A half-circle dial with green, yellow and red bands, a needle and the pressure level's name.
class PressureGauge : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDialWidth = 72;
  static constexpr int kDialHeight = 40;

  explicit PressureGauge(QWidget* parent = nullptr);

  // The needle's position: clamped to 0…1; a value that is not a number rests at the left end.
  static double needleFraction(double fraction);
  // "Normal", "Warning" or "Critical", localised.
  static QString levelText(MemoryPressureLevel level);

  void set(double fraction, MemoryPressureLevel level);
  double fraction() const { return fraction_; }
  MemoryPressureLevel level() const { return level_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_ = 0;
  MemoryPressureLevel level_ = MemoryPressureLevel::normal;
};

}  // namespace vesk
