#pragma once
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Widget/SessionRow.h"
#include "Widget/SessionsEntry.h"
#include "Widget/WidgetAction.h"
#include "Widget/WidgetFamily.h"

namespace vesk {

// Draws one entry of a sessions widget: a header (logo, name, new-session and clear-finished
// buttons) above a message or a page of session rows with page controls.
class SessionsWidgetView : public QWidget {
 public:
  enum class Body { updateRequired, notInstalled, notTracking, needsApproval, page, empty };

  struct Row {
    std::string id;  // AgentSession::id()
    std::string sessionID;
    SessionRow::Content content;
    std::optional<Url> link;  // medium and large rows
    bool dismissable = false; // medium and large finished rows
    bool operator==(const Row&) const = default;
  };

  struct Layout {
    // Header
    std::string name;                  // "Claude", "Codex"
    std::optional<Url> newSession;     // the "New session" button
    bool showsClearFinished = false;
    // Body
    Body body = Body::empty;
    std::string messageText;
    std::string messageSymbol;
    // The page
    int spacing = 6;
    int pageSize = 0;
    int start = 0;
    int end = 0;
    int count = 0;
    std::vector<Row> rows;             // sessions start … end − 1
    bool showsControls = false;
    std::string position;              // "6–10 / 12"
    std::optional<long long> previousTarget;
    std::optional<long long> nextTarget;
    std::optional<Url> widgetURL;      // the small family's link to the first session
    bool operator==(const Layout&) const = default;
  };

  // The layout for `contentHeight` points left below the header, with rows `rowHeight` high;
  // row details are drawn at `now` in `locale`.
  static Layout layout(const SessionsEntry& entry, WidgetFamily family, bool updateRequired, double contentHeight,
                       double rowHeight, Dates::Date now, const std::string& locale);

  struct Options {
    WidgetFamily family = WidgetFamily::medium;
    bool updateRequired = false;
    bool fullColor = true;
    std::string locale;
    std::function<Dates::Date()> now;  // the moment the rows are drawn
  };
  SessionsWidgetView(SessionsEntry entry, Options options, WidgetActionHandler onAction, QWidget* parent = nullptr);

  // The clickable areas in widget coordinates, buttons before rows; the small family's whole
  // widget link comes last.
  struct HitArea {
    QRect rect;
    WidgetAction action;
    std::string label;   // accessibility label of the button or row
    std::string symbol;  // the button's symbol; empty for rows and the whole widget
  };
  std::vector<HitArea> hitAreas() const;
  Layout currentLayout() const;
  static int rowHeight();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Geometry {
    QRect header;
    QRect content;
  };
  Geometry geometry() const;
  const HitArea* hitAt(QPoint point, std::vector<HitArea>& areas) const;

  SessionsEntry entry_;
  Options options_;
  WidgetActionHandler onAction_;
};

}  // namespace vesk
