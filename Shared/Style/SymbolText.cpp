/*
 * Measures and draws text in which padlocks the font cannot render are replaced by a drawn shape.
 * pieces() cuts the text into runs for Qt and single padlocks; width() and draw() both walk that
 * list with the same advances, which keeps the alignment in step with what is painted. SymbolLabel
 * takes its size hint from width() and paints through draw() instead of QLabel's own painting.
 */
#include "Shared/Style/SymbolText.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <vector>

namespace vesk {
namespace SymbolText {
namespace {

bool isPadlock(char32_t codePoint) { return codePoint == 0x1F510 || codePoint == 0x1F512; }

// A run of text that Qt draws, or one of our symbols.
struct Piece {
  QString text;
  bool padlock = false;
};

// Splits by code point, not by QChar, because both padlocks lie beyond the 16-bit range and take
// two QChars each. Neighbouring characters join one piece, so A, an undrawable padlock and B give
// three pieces; empty text gives none.
std::vector<Piece> pieces(const QFont& font, const QString& text) {
  std::vector<Piece> out;
  const auto codePoints = text.toUcs4();
  for (char32_t codePoint : codePoints) {
    // The cheap test comes first, so the text layout in fontDraws() runs for padlocks only.
    const bool ours = isPadlock(codePoint) && !fontDraws(font, codePoint);
    if (ours) {
      out.push_back({{}, true});
      continue;
    }
    if (out.empty() || out.back().padlock) out.push_back({});
    out.back().text += QString::fromUcs4(&codePoint, 1);
  }
  return out;
}

// The padlock: as tall as the capitals, a filled body under an open-centred shackle.
int padlockWidth(const QFontMetrics& metrics) { return std::max(5, metrics.capHeight() * 3 / 4 + 1); }

void drawPadlock(QPainter& painter, double left, double baseline, const QFontMetrics& metrics) {
  const double height = std::max(6, metrics.capHeight());
  // padlockWidth() includes one pixel of gap after the shape, taken off here. With capitals 12
  // pixels high it returns 10, and the body is 9 wide.
  const double width = padlockWidth(metrics) - 1;
  const double bodyTop = baseline - height * 0.55;
  const double stroke = std::max(1.0, height / 7);
  const QColor colour = painter.pen().color();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(left, bodyTop, width, baseline - bodyTop), stroke / 2, stroke / 2);
  QPainterPath shackle;
  const double inset = width * 0.2;
  const QRectF arc(left + inset, baseline - height, width - 2 * inset, height * 0.8);
  shackle.moveTo(arc.left(), bodyTop);
  shackle.lineTo(arc.left(), arc.center().y());
  // Qt counts angles counter-clockwise, so the negative sweep runs from the left end over the top
  // to the right; a positive one would hang below.
  shackle.arcTo(arc, 180, -180);
  shackle.lineTo(arc.right(), bodyTop);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::FlatCap));
  painter.drawPath(shackle);
  painter.restore();
}

}  // namespace

bool fontDraws(const QFont& font, char32_t codePoint) {
  // Laying out a real line applies Qt's font fallback, so a glyph from another installed font
  // counts too.
  QTextLayout layout(QString::fromUcs4(&codePoint, 1), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const auto runs = layout.glyphRuns();
  if (runs.isEmpty()) return false;
  for (const QGlyphRun& run : runs)
    for (quint32 glyph : run.glyphIndexes())
      if (glyph == 0) return false;  // the font's "missing glyph" box
  return true;
}

int width(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  int total = 0;
  for (const Piece& piece : pieces(font, text))
    total += piece.padlock ? padlockWidth(metrics) : metrics.horizontalAdvance(piece.text);
  return total;
}

void draw(QPainter& painter, const QRect& box, Qt::Alignment alignment, const QString& text) {
  const QFontMetrics metrics(painter.font());
  const int total = width(painter.font(), text);
  double x = box.left();
  // QRect::right() is left + width - 1, hence the + 1: a box from 0 with width 100 and a total of
  // 30 starts the text at 70.
  if (alignment & Qt::AlignRight) x = box.right() + 1 - total;
  else if (alignment & Qt::AlignHCenter) x = box.left() + (box.width() - total) / 2.0;
  const double baseline = box.top() + (box.height() - metrics.height()) / 2.0 + metrics.ascent();
  for (const Piece& piece : pieces(painter.font(), text)) {
    if (piece.padlock) {
      drawPadlock(painter, x, baseline, metrics);
      x += padlockWidth(metrics);
      continue;
    }
    painter.drawText(QPointF(x, baseline), piece.text);
    x += metrics.horizontalAdvance(piece.text);
  }
}

}  // namespace SymbolText

QSize SymbolLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  return {SymbolText::width(font(), text()) + margins.left() + margins.right(),
          QFontMetrics(font()).height() + margins.top() + margins.bottom()};
}

void SymbolLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  SymbolText::draw(painter, contentsRect(), alignment(), text());
}

}  // namespace vesk
