/*
 * Splits a session row into deciding and drawing. `content` turns the session's state into a
 * symbol, tone and texts, and `paint` lays them out by hand: icon at the left, detail at the
 * right, name in between. The name is measured last because it gets only the width the other two
 * leave.
 */
#include "Widget/SessionRow.h"

#include <QFontMetrics>
#include <QPainter>

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SystemColors.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk::SessionRow {

// The detail differs by state: running shows the time since the turn started, waiting a fixed
// text, and finished the time since the last update. A compact row has none.
Content content(const AgentSession& session, bool isCompact, Dates::Date now, const std::string& locale) {
  Content row;
  switch (session.state) {
    case AgentSession::State::running:
      row.symbol = "bolt.circle.fill";
      row.tone = Tone::blue;
      row.stateDescription = localized("Running");
      if (!isCompact)
        row.detail = LocaleFormat::hoursMinutesNarrow(std::chrono::duration<double>(now - session.turnStartedAt).count(), locale);
      break;
    case AgentSession::State::waiting:
      row.symbol = "hand.raised.circle.fill";
      row.tone = Tone::orange;
      row.stateDescription = localized("Waiting for you");
      if (!isCompact) row.detail = localized("Waiting for you");
      break;
    case AgentSession::State::done:
      row.symbol = "checkmark.circle.fill";
      row.tone = Tone::green;
      row.stateDescription = localized("Finished");
      if (!isCompact) row.detail = LocaleFormat::relativeNarrow(session.updatedAt, now, locale);
      break;
  }
  row.title = session.title;
  row.project = session.project;
  // Names the session by its title, or by its project when it has no title.
  row.accessibilityLabel = (session.title ? *session.title : session.project) + ", " + row.stateDescription;
  return row;
}

QColor color(Tone tone) {
  switch (tone) {
    case Tone::blue: return SystemColors::blue();
    case Tone::orange: return SystemColors::orange();
    case Tone::green: return SystemColors::green();
  }
  return SystemColors::blue();
}

// Sets the painter's font and pen without restoring them, so callers must not rely on the earlier
// ones.
void paint(QPainter& painter, const QRect& box, const Content& content, const QColor& foreground, int elapsedWidth) {
  const QFont caption = UsageFonts::caption();
  const QFont small = UsageFonts::smallCaption();
  // Ties the icon to the text height, so it scales with the caption font.
  const int iconSize = QFontMetrics(caption).ascent();
  int x = box.left();
  const QPixmap icon = Symbols::tinted(QString::fromStdString(content.symbol), QSize(iconSize, iconSize),
                                       painter.device()->devicePixelRatioF(), color(content.tone));
  if (!icon.isNull()) painter.drawPixmap(x, box.center().y() - iconSize / 2, icon);
  // Moves on even when no icon was drawn, which keeps the names of all rows aligned.
  x += iconSize + 6;

  int right = box.right();
  if (content.detail) {
    painter.setFont(small);
    painter.setPen(emphasized(foreground, Emphasis::secondary));
    const QString detail = QString::fromStdString(*content.detail);
    // `elapsedWidth` is a minimum; a longer detail widens its column instead of being cut.
    const int width = std::max(elapsedWidth, QFontMetrics(small).horizontalAdvance(detail));
    // `QRect::right()` is the last pixel inside the box, hence the + 1. With a box from 0 to 199
    // and a width of 40, the text area starts at 160.
    painter.drawText(QRect(right - width + 1, box.top(), width, box.height()), Qt::AlignRight | Qt::AlignVCenter, detail);
    right -= width + 4;
  }
  painter.setFont(caption);
  const QFontMetrics metrics(caption);
  // Continuing that case with a 12-pixel icon, `right` is 155 and `x` is 18, so 137 pixels remain
  // for the name. A very narrow box gives 0, not a negative width.
  const int available = std::max(0, right - x);
  if (content.title) {
    // The title keeps its room first; the project in parentheses gets what is left.
    const QString project = QString::fromStdString("(" + content.project + ")");
    const QString title = metrics.elidedText(QString::fromStdString(*content.title), Qt::ElideRight, available);
    painter.setPen(foreground);
    painter.drawText(QRect(x, box.top(), available, box.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    const int used = metrics.horizontalAdvance(title) + 3;
    // The project is drawn only if more than a bare "(…)" fits. A 100-pixel title uses 103 of 137
    // and leaves 34.
    if (available - used > metrics.horizontalAdvance(QStringLiteral("(…)"))) {
      painter.setPen(emphasized(foreground, Emphasis::secondary));
      // Eliding in the middle keeps both parentheses.
      painter.drawText(QRect(x + used, box.top(), available - used, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(project, Qt::ElideMiddle, available - used));
    }
  } else {
    painter.setPen(foreground);
    painter.drawText(QRect(x, box.top(), available, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(QString::fromStdString(content.project), Qt::ElideMiddle, available));
  }
}

}  // namespace vesk::SessionRow
