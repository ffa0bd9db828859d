/*
 * Opens one popup window at a time for a metric and reports its opening and closing. show first
 * closes whatever is open, then builds a new window and view and positions them with placement.
 * Closing through close() and dismissal by the user both end in finish, which clears the state and
 * notifies the hook and the signal.
 */
#include "App/System/Detail/DetailPopoverController.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "App/System/ConnectionWatchdog.h"
#include "App/System/Detail/MetricDetailView.h"
#include "App/System/ProcessFeed.h"

namespace vesk {

DetailPopoverController::DetailPopoverController(DetailSource& source, ConnectionWatchdog* watchdog, Hooks hooks,
                                                 QObject* parent)
    : QObject(parent), source_(source), watchdog_(watchdog), hooks_(std::move(hooks)) {}

// Destroying the controller while a popover is open still reports the closing.
DetailPopoverController::~DetailPopoverController() { close(); }

QRect DetailPopoverController::placement(QSize size, QRect anchor, QRect screen) {
  int x = anchor.center().x() - size.width() / 2;
  const bool below = anchor.center().y() < screen.center().y();
  // QRect::bottom() is the last row inside the anchor, hence the + 1. A 24 by 24 anchor at (1880,
  // 0) puts a 300 by 400 popover at y 24; its x of 1741 is clamped to 1620 on a 1920 wide screen.
  int y = below ? anchor.bottom() + 1 : anchor.top() - size.height();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires; an oversized popover starts at the screen's left or top edge.
  x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
  return {QPoint(x, y), size};
}

void DetailPopoverController::show(SystemMetric metric, std::optional<QRect> anchor) {
  // Compared before close(), because finish resets openMetric_.
  const bool sameMetric = openMetric_ == metric;
  close();
  if (sameMetric) return;
  if (hooks_.didOpen) hooks_.didOpen(metric);
  openMetric_ = metric;
  auto* window = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  view_ = new MetricDetailView(metric, source_, watchdog_, std::make_unique<ProcessFeed>(metric), window);
  layout->addWidget(view_);
  window->installEventFilter(this);
  window_ = window;
  window->adjustSize();
  const QRect at = anchor.value_or(QRect(QCursor::pos(), QSize(1, 1)));
  QScreen* screen = QGuiApplication::screenAt(at.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  window->setGeometry(placement(window->sizeHint(), at, area));
  window->show();
}

void DetailPopoverController::close() {
  if (window_) {
    // Without this, the close and hide events would run finish through the filter as well.
    window_->removeEventFilter(this);
    window_->close();
  }
  finish();
}

bool DetailPopoverController::eventFilter(QObject* watched, QEvent* event) {
  // finish clears window_, so the hide event that follows a close event no longer matches.
  if (watched == window_ && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) finish();
  return QObject::eventFilter(watched, event);
}

void DetailPopoverController::finish() {
  view_ = nullptr;
  window_ = nullptr;
  if (!openMetric_) return;
  const SystemMetric metric = *openMetric_;
  // Cleared before the callbacks, so a handler that asks for the open metric already sees none.
  openMetric_.reset();
  if (hooks_.didClose) hooks_.didClose(metric);
  emit closed(metric);
}

}  // namespace vesk
