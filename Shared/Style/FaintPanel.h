#pragma once
#include <QWidget>

namespace vesk {

// A widget drawn on a rounded background of the faintest text colour, for tiles and cards that
// group a few readings.
class FaintPanel : public QWidget {
 public:
  // `opacity` scales the colour's own alpha.
  explicit FaintPanel(double opacity, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double opacity_;
};

}  // namespace vesk
