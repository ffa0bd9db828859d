#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

#include "Platform/Clock.h"

namespace vesk {

class StatusItem;

// A frameless window anchored to a status item: under (or above, or beside) the item's
// geometry, or next to the point a host reported (or the pointer), never over the item and
// always inside the screen. It takes its content's preferred size and follows it while open;
// content taller than the room beside the item scrolls, with the scroll bar outside the
// content's width. It does not grab the pointer: a click on another tray item reaches that
// item's host at once, and opening one popover closes any other. It closes on Escape, when
// the user activates another window, and on its item's next click.
class Popover : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 4;  // pixels between anchor and popup
  // A click on the item whose panel took the focus (and so closed the popover) just before the
  // click arrives must not reopen it.
  static constexpr std::chrono::milliseconds kReopenGuard{300};

  // `clock` times the reopen guard.
  Popover(QWidget* parent, std::shared_ptr<const Clock> clock);
  ~Popover() override;

  // Where a popup of `size` goes for `anchor` inside `available` (all global coordinates).
  // Panels at the top or bottom put it below or above the anchor, centred on it; side panels
  // (the anchor lies outside the available area) put it beside. Then it is clamped.
  static QPoint placement(const QRect& anchor, const QSize& size, const QRect& available);
  // The item behind a point a host reported (or the pointer): panels sit at a screen edge, so
  // the item lies between the point and the nearest edge of `screen`. `panel`, the window under
  // the point, holds the item when it runs along that edge short of the screen's middle: the
  // item then reaches the panel's inner side, so the popup opens clear of the panel. A window
  // that covers the whole screen is not a panel.
  static QRect anchorAt(const QPoint& point, const QRect& screen, const std::optional<QRect>& panel);
  // How far from a screen edge a panel's items reach.
  static constexpr int kPanelReach = 96;
  // Whether a point a host reported can be an item on a panel: on one of `screens`, inside
  // `panel` (the window under it, when the display tells, unless it covers the whole screen)
  // where that window runs along a screen edge, else within kPanelReach of an edge and clear of the first corner's item-sized square,
  // where coordinates relative to the item (as some hosts send) land. Any other point places
  // the popup as if no point had been reported.
  static bool couldBeOnPanel(const QPoint& point, const QList<QRect>& screens, const std::optional<QRect>& panel);
  // The height a popup may take beside `anchor`: the room between the item and the far edge
  // of `available` on the side placement() puts it.
  static int maximumHeight(const QRect& anchor, const QRect& available);

  // Replaces the content; the previous one is hidden at once and deleted later.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  // The most the popup takes in height at its current anchor; taller content scrolls.
  int heightLimit() const;
  // Shows the popup at `anchor` (the pointer when none), or hides it when it is open.
  void toggle(std::optional<QRect> anchor);
  void toggle(const StatusItem& item);
  // Shows the popup at `anchor` (the pointer when none) and makes it the active window.
  void showAnchored(std::optional<QRect> anchor);
  // The popover closed less than kReopenGuard ago: a click on its item now is the one that
  // closed it.
  bool isReopenGuarded() const;

 signals:
  void opened();
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Scroller;
  QRect availableArea() const;
  QRect screenArea() const;
  void place();

  std::shared_ptr<const Clock> clock_;
  Scroller* scroller_;
  QPointer<QWidget> content_;
  std::optional<Clock::Instant> hiddenAt_;
  QRect anchor_;
};

}  // namespace vesk
