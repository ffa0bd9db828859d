#pragma once
#include <QGuiApplication>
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
// content's width. Where the compositor places windows itself (Qt's Wayland plugins: sway
// centres a window at the size it is first shown with, mutter puts it top left), the window
// cannot follow its content: it gets its size before it is shown and keeps it while open. It does not grab the pointer: a click on another tray item reaches that
// item's host at once, and opening one popover closes any other. It closes on Escape, when
// the user activates another window, and on its item's next click.
class Popover : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 4;  // pixels between anchor and popup
  // A click on the item whose panel took the focus (and so closed the popover) just before the
  // click arrives must not reopen it.
  static constexpr std::chrono::milliseconds kReopenGuard{300};

  // Who decides where the window goes.
  enum class Placement {
    byPopover,     // the popover: beside its item, following its content's size
    byCompositor,  // the compositor: the popover cannot move, so it must not grow either
  };
  // The placement of a Qt platform plugin: Wayland's cannot place windows.
  static Placement placementFor(QStringView platformName);
  // How content meets the popover.
  enum class Content {
    settled,  // shows what it has at once
    grows,    // shows a spinner first and grows once its data is in
  };

  // `clock` times the reopen guard.
  Popover(QWidget* parent, std::shared_ptr<const Clock> clock,
          Placement placement = placementFor(QGuiApplication::platformName()));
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
  // The height a popup may take where the compositor places it: it may land anywhere on the
  // screen, and Qt does not learn which part of it panels take, so the available area less a
  // panel's reach at either edge (half the area at least).
  static int compositorPlacedHeight(const QRect& available);
  // The height a popup placed by the compositor is shown with and keeps while open: growing
  // content takes all of `limit` at once, settled content its own height up to `limit`.
  static int shownHeight(Content content, int contentHeight, int limit);

  // Replaces the content; the previous one is hidden at once and deleted later.
  void setContent(QWidget* content, Content kind = Content::settled);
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
  const Placement placement_;
  Content contentKind_ = Content::settled;
  Scroller* scroller_;
  QPointer<QWidget> content_;
  std::optional<Clock::Instant> hiddenAt_;
  QRect anchor_;
};

}  // namespace vesk
