/*
 * Draws a symbol, a title and a description as one vertically centred block. paint() is static and
 * gets the box, content and colour as arguments, so it serves paintEvent() as well as callers
 * without a widget. It measures both texts first, because the block's height decides where the
 * symbol starts, then moves y down from part to part.
 */
#include "Shared/Usage/ContentUnavailableView.h"

#include <QFontMetrics>
#include <QPainter>

#include "PlatformUI/Symbols.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk {

ContentUnavailableView::ContentUnavailableView(Content content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
  // The texts are only painted, with no child labels for a screen reader to find, so the widget
  // carries them itself.
  setAccessibleName(QString::fromStdString(content_.title));
  setAccessibleDescription(QString::fromStdString(content_.description));
}

void ContentUnavailableView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter, rect(), content_, palette().color(QPalette::WindowText));
}

void ContentUnavailableView::paint(QPainter& painter, const QRect& box, const Content& content,
                                   const QColor& foreground) {
  QFont titleFont = UsageFonts::caption();
  titleFont.setWeight(QFont::DemiBold);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  const QFont descriptionFont = UsageFonts::smallCaption();
  const int symbolSize = QFontMetrics(titleFont).height() + 6;
  const int width = box.width() - 8;
  const QString title = QString::fromStdString(content.title);
  const QString description = QString::fromStdString(content.description);
  // Measured with the same width and flags as the drawing below, so the lines break alike; the
  // height of 1000 is only room to wrap into.
  const QRect titleBox = QFontMetrics(titleFont).boundingRect(QRect(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, title);
  const QRect descriptionBox =
      QFontMetrics(descriptionFont).boundingRect(QRect(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, description);
  const int total = symbolSize + 6 + titleBox.height() + 3 + descriptionBox.height();
  // A block of 80 in a box of 100 starts 10 down; one of 120 starts at the top edge and runs over
  // the bottom.
  int y = box.top() + std::max(0, (box.height() - total) / 2);
  const QPixmap symbol = Symbols::tinted(QString::fromStdString(content.symbol), QSize(symbolSize, symbolSize),
                                         painter.device()->devicePixelRatioF(), emphasized(foreground, Emphasis::secondary));
  if (!symbol.isNull()) painter.drawPixmap(box.left() + (box.width() - symbolSize) / 2, y, symbol);
  y += symbolSize + 6;
  painter.setPen(foreground);
  painter.setFont(titleFont);
  painter.drawText(QRect(box.left() + 4, y, width, titleBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, title);
  y += titleBox.height() + 3;
  painter.setPen(emphasized(foreground, Emphasis::secondary));
  painter.setFont(descriptionFont);
  painter.drawText(QRect(box.left() + 4, y, width, descriptionBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, description);
}

}  // namespace vesk
