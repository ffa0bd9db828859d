/*
 * Shows read-only text in a frameless, transparent editor whose height is computed from its width.
 * lineCount measures the wrapped text, heightForWidth caps that count and turns it into pixels,
 * and both sizeHint and resizeEvent take their height from there.
 */
#include "App/FileLists/WrappingText.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextDocument>
#include <algorithm>

namespace vesk {
namespace {

constexpr int kSlack = 2;  // the text layout's lines are a pixel taller than the font's spacing

}  // namespace

WrappingText::WrappingText(const QString& text, const QFont& font, const QColor& color, bool selectable, int maxLines,
                           QWidget* parent)
    : QPlainTextEdit(parent), maxLines_(maxLines) {
  setFont(font);
  setPlainText(text);
  setReadOnly(true);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The margins have to be zero: heightForWidth adds nothing for them, and lineCount wraps at the
  // full widget width.
  document()->setDocumentMargin(0);
  setViewportMargins(0, 0, 0, 0);
  setContentsMargins(0, 0, 0, 0);
  setBackgroundVisible(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, color);
  setPalette(colours);
  viewport()->setAutoFillBackground(false);
  setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                     : Qt::NoTextInteraction);
  setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
  if (!selectable) viewport()->setCursor(Qt::ArrowCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int WrappingText::lineCount(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  const QRect bounds =
      metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWrapAnywhere | Qt::AlignLeft, text);
  // Rounds to the nearest line: with a spacing of 17, a height of 50 gives (50 + 8) / 17 = 3,
  // where plain division would give 2. A result of 0 is raised to one.
  return std::max(1, (bounds.height() + metrics.lineSpacing() / 2) / metrics.lineSpacing());
}

int WrappingText::heightForWidth(int width) const {
  int lines = lineCount(toPlainText(), font(), width);
  // Lines past the limit fall outside the fixed height, and no scroll bar shows for them.
  if (maxLines_ > 0) lines = std::min(lines, maxLines_);
  return lines * QFontMetrics(font()).lineSpacing() + kSlack;
}

QSize WrappingText::sizeHint() const {
  const int natural = QFontMetrics(font()).horizontalAdvance(toPlainText()) + kSlack * 2;
  // A text 700 pixels long asks for 520 and the height of its lines wrapped at 520.
  const int width = std::min(natural, 520);
  return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const { return {40, QFontMetrics(font()).lineSpacing() + kSlack}; }

void WrappingText::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  // Nested layouts do not all ask for the height at a width, so the text sets it itself.
  const int wanted = heightForWidth(event->size().width());
  // The comparison ends the cycle: setFixedHeight brings another resize event, and at an unchanged
  // width the wanted height then equals the current one.
  if (wanted != height()) setFixedHeight(wanted);
}

}  // namespace vesk
