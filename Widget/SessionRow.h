#pragma once
#include <QColor>
#include <QRect>

#include <optional>
#include <string>

#include "Core/Sessions/AgentSession.h"

class QPainter;

namespace vesk {

// One session's row: state icon, name (title and project, or the project) and a detail.
namespace SessionRow {

enum class Tone { blue, orange, green };

struct Content {
  std::string symbol;            // "bolt.circle.fill", "hand.raised.circle.fill", "checkmark.circle.fill"
  Tone tone = Tone::blue;
  std::string stateDescription;  // "Running", "Waiting for you", "Finished"
  std::optional<std::string> title;
  std::string project;
  std::optional<std::string> detail;  // none in the compact row
  std::string accessibilityLabel;     // "<title or project>, <state>"
  bool operator==(const Content&) const = default;
};

// The row at `now` (the running time and the finished time count from it), texts in `locale`.
Content content(const AgentSession& session, bool isCompact, Dates::Date now, const std::string& locale);

QColor color(Tone tone);

// Draws the row into `box`; `foreground` is the text colour. `elapsedWidth` is the width the
// detail is right-aligned in.
void paint(QPainter& painter, const QRect& box, const Content& content, const QColor& foreground, int elapsedWidth);

}  // namespace SessionRow
}  // namespace vesk
