#include "Shared/Style/SymbolText.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

constexpr char32_t kPadlock = 0x1F510;

QFont largeFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(48);
  return font;
}

// `text` drawn black on white by SymbolText, left-aligned.
QImage drawn(const QString& text) {
  QImage image(400, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(largeFont());
  painter.setPen(Qt::black);
  SymbolText::draw(painter, image.rect(), Qt::AlignLeft, text);
  return image;
}

bool isInk(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

QRect inkBounds(const QImage& image) {
  QRect ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (isInk(image, x, y)) ink |= QRect(x, y, 1, 1);
  return ink;
}

// Where the fonts have no padlock, ours is drawn, not the font's empty box: a filled body
// under a shackle with an opening, within the width the label asks for.
TEST(SymbolText, APadlockTheFontsLackIsDrawnAsOurOwn) {
  test::qtApp();
  if (SymbolText::fontDraws(largeFont(), kPadlock)) GTEST_SKIP() << "an installed font has the padlock";
  const QString padlock = QString::fromUcs4(&kPadlock, 1);
  const QImage image = drawn(padlock);
  const QRect ink = inkBounds(image);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_LE(ink.width(), SymbolText::width(largeFont(), padlock));
  const int middle = ink.center().x();
  EXPECT_TRUE(isInk(image, middle, ink.bottom() - ink.height() / 5)) << "the body is filled";
  const int shackleRow = ink.top() + ink.height() / 4;
  EXPECT_FALSE(isInk(image, middle, shackleRow)) << "the shackle is open in the middle";
  int strokes = 0;
  for (int x = ink.left(); x <= ink.right(); ++x)
    if (isInk(image, x, shackleRow) && !isInk(image, x - 1, shackleRow)) ++strokes;
  EXPECT_EQ(strokes, 2) << "the shackle's two sides";
  // As tall as the capitals, sitting on the baseline with them.
  const QRect capital = inkBounds(drawn(QStringLiteral("H")));
  EXPECT_NEAR(ink.top(), capital.top(), 2);
  EXPECT_NEAR(ink.bottom(), capital.bottom(), 2);
}

TEST(SymbolText, TheTextAroundTheSymbolIsDrawnAsUsual) {
  test::qtApp();
  const QString row = QStringLiteral("212 ms \u00B7 ") + QString::fromUcs4(&kPadlock, 1) + QStringLiteral(" 11 d");
  const QFont font = largeFont();
  const int plain = QFontMetrics(font).horizontalAdvance(QStringLiteral("212 ms \u00B7  11 d"));
  const int withSymbol = SymbolText::width(font, row);
  EXPECT_GT(withSymbol, plain);
  EXPECT_LT(withSymbol, plain + QFontMetrics(font).height());
  // The digits after the symbol are drawn where the width says: ink reaches the row's end.
  const QRect ink = inkBounds(drawn(row));
  EXPECT_NEAR(ink.right(), withSymbol, QFontMetrics(font).averageCharWidth());
  // Text without such a symbol is exactly Qt's.
  EXPECT_EQ(SymbolText::width(font, QStringLiteral("212 ms")), QFontMetrics(font).horizontalAdvance(QStringLiteral("212 ms")));

  SymbolLabel label(row);
  label.setFont(font);
  EXPECT_GE(label.sizeHint().width(), withSymbol);
}

}  // namespace
}  // namespace vesk
