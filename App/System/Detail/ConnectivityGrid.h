#pragma once
#include <QColor>
#include <QRectF>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

namespace vesk {

// The recent link states as two rows of 30 squares: green online, red offline, faint grey
// for a slot without a sample. Time runs left to right along the top row, then the bottom.
class ConnectivityGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCells = 60;
  static constexpr int kPerRow = 30;
  static constexpr double kGap = 2;
  using Cells = std::array<std::optional<bool>, kCells>;

  explicit ConnectivityGrid(QWidget* parent = nullptr);

  // Empty slots first, then the newest 60 states, oldest first.
  static Cells cells(const std::vector<bool>& history);
  // The side of a square in a grid `width` wide: 30 squares and 29 gaps fill it; never negative.
  static double cellSide(double width);
  static QRectF cellRect(int index, double width);
  static QColor fill(std::optional<bool> cell, const QPalette& palette);

  void setHistory(std::vector<bool> history);
  const std::vector<bool>& history() const { return history_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<bool> history_;
};

}  // namespace vesk
