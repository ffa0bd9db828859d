#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

#include "Platform/Clock.h"

namespace vesk {

class StatusItem;

// A frameless popup window anchored to a status item: under (or above, or beside) the item's
// geometry, or at the pointer where the desktop does not tell where the item is, always kept
// inside the screen's available area. It takes its content's preferred size and follows it
// while open (placed again for the same anchor); content taller than the screen scrolls. It
// closes when the user clicks elsewhere.
class Popover : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 4;  // pixels between anchor and popup
  // A click on the item that closed the popup (it counts as a click outside) must not reopen it.
  static constexpr std::chrono::milliseconds kReopenGuard{300};

  // `clock` times the reopen guard.
  Popover(QWidget* parent, std::shared_ptr<const Clock> clock);
  ~Popover() override;

  // Where a popup of `size` goes for `anchor` inside `available` (all global coordinates).
  // Panels at the top or bottom put it below or above the anchor, centred on it; side panels
  // (the anchor lies outside the available area) put it beside. Then it is clamped.
  static QPoint placement(const QRect& anchor, const QSize& size, const QRect& available);

  // Replaces the content; the previous one is hidden at once and deleted later.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  // Shows the popup at `anchor` (the pointer when none), or hides it when it is open.
  void toggle(std::optional<QRect> anchor);
  void toggle(const StatusItem& item);
  // Shows the popup at `anchor` (the pointer when none) and makes it the active window.
  void showAnchored(std::optional<QRect> anchor);
  // The popup closed less than kReopenGuard ago: a click on its item now is the one that
  // closed it.
  bool isReopenGuarded() const;

 signals:
  void opened();
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Scroller;
  QRect availableArea() const;
  void place();

  std::shared_ptr<const Clock> clock_;
  Scroller* scroller_;
  QPointer<QWidget> content_;
  std::optional<Clock::Instant> hiddenAt_;
  QRect anchor_;
};

}  // namespace vesk
