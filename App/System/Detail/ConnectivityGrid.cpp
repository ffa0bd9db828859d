/*
 * Draws a run of online and offline samples as small rounded squares, with the newest sample in
 * the last one. setHistory stores the samples and requests a repaint; paintEvent then turns them
 * into slots with cells, places each slot with cellRect and colours it with fill. Those helpers
 * are static and depend only on their arguments, so layout and colours can be worked out without a
 * widget.
 */
#include "App/System/Detail/ConnectivityGrid.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "Shared/Style/DetailStyle.h"

namespace vesk {

ConnectivityGrid::ConnectivityGrid(QWidget* parent) : QWidget(parent) {
  setFixedHeight(20);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ConnectivityGrid::Cells ConnectivityGrid::cells(const std::vector<bool>& history) {
  Cells result{};
  const size_t shown = std::min<size_t>(history.size(), kCells);
  const size_t empty = kCells - shown;
  // Samples are aligned to the end: 3 samples fill slots 57 to 59, while 70 samples skip the
  // oldest 10 and start at history[10].
  for (size_t i = 0; i < shown; ++i) result[empty + i] = history[history.size() - shown + i];
  return result;
}

double ConnectivityGrid::cellSide(double width) {
  // At width 300 this is (300 - 58) / 30, about 8.07; below 58 the gaps alone would make it
  // negative.
  return std::max(0.0, (width - kGap * (kPerRow - 1)) / kPerRow);
}

QRectF ConnectivityGrid::cellRect(int index, double width) {
  const double side = cellSide(width);
  const int row = index / kPerRow;
  const int column = index % kPerRow;
  return {column * (side + kGap), row * (side + kGap), side, side};
}

QColor ConnectivityGrid::fill(std::optional<bool> cell, const QPalette& palette) {
  if (!cell) {
    QColor faint = palette.color(QPalette::WindowText);
    faint.setAlphaF(0.55f * 0.2f);
    return faint;
  }
  return *cell ? SystemColors::green() : SystemColors::red();
}

void ConnectivityGrid::setHistory(std::vector<bool> history) {
  if (history == history_) return;
  history_ = std::move(history);
  update();
}

void ConnectivityGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto all = cells(history_);
  for (int i = 0; i < kCells; ++i) {
    const QRectF square = cellRect(i, width());
    // With no room left for squares the side is 0 and nothing is drawn.
    if (square.isEmpty()) continue;
    QPainterPath path;
    path.addRoundedRect(square, 1.5, 1.5);
    painter.fillPath(path, fill(all[static_cast<size_t>(i)], palette()));
  }
}

}  // namespace vesk
