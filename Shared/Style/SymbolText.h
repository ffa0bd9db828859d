#pragma once
#include <QLabel>
#include <QRect>
#include <QString>

class QFont;
class QPainter;

namespace vesk {

// Our texts use a few symbols that many Linux fonts lack (the certificate's padlock 🔐 and
// 🔒); Qt would show an empty box for one. Where no installed font draws such a symbol, these
// draw a small padlock of their own in its place, as tall as the font's capitals. Other text
// is drawn by Qt as usual.
namespace SymbolText {

// Whether `font`, with the fonts Qt falls back on, has a glyph for `codePoint`.
bool fontDraws(const QFont& font, char32_t codePoint);
// The width of `text` in `font` as draw() lays it out.
int width(const QFont& font, const QString& text);
// `text` in the painter's font and pen, aligned in `box` by `alignment` (left, right or centre;
// centred vertically).
void draw(QPainter& painter, const QRect& box, Qt::Alignment alignment, const QString& text);

}  // namespace SymbolText

// A plain-text label that draws its text with SymbolText.
class SymbolLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vesk
