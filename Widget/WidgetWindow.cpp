/*
 * Shows one widget as a Qt window and reports what the user does with it. Each entry replaces the
 * content child with a new view that fills the window, while the window itself paints the
 * background and cuts the round corners. Press, move and release share flags with moveEvent(),
 * which tell a user's drag from other moves. Size and provider choices only go out through the
 * callbacks; the window changes once setInstance() brings the new values.
 */
#include "Widget/WidgetWindow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "Core/Text/AppLocale.h"
#include "Platform/StringTable.h"
#include "PlatformUI/DesktopWindowHints.h"
#include "Widget/SessionsWidgetView.h"
#include "Widget/UsageWidgetView.h"
#include "Widget/WebsitesWidgetView.h"
#include "Shared/Style/WidgetStyle.h"

namespace vesk {
namespace {

// Running times show whole minutes; a redraw every minute keeps them current.
constexpr auto kTickInterval = std::chrono::seconds(60);
// A drag moves the window many times; its place is stored once it rests.
constexpr auto kMoveSettle = std::chrono::milliseconds(500);

}  // namespace

// The parent decides the role: without one this is a desktop window with its own flags, title and
// task bar hint, with one it is a plain child widget.
WidgetWindow::WidgetWindow(WidgetInstance instance, Callbacks callbacks, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint),
      instance_(std::move(instance)),
      callbacks_(std::move(callbacks)),
      scheduler_(scheduler) {
  if (!parent) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QString::fromStdString(std::string(displayName(instance_.kind))));
    DesktopWindowHints::skipTaskbar(this);
  }
  applySize();
  // userMove_ is still false here, so restoring the stored place is not reported back as a drag.
  if (instance_.position) move(instance_.position->x, instance_.position->y);
}

WidgetWindow::~WidgetWindow() = default;

void WidgetWindow::applySize() {
  const auto size = widgetSize(instance_.family);
  setFixedSize(size.width, size.height);
}

void WidgetWindow::setInstance(const WidgetInstance& instance) {
  // Compared before the assignment below overwrites the old family.
  const bool resized = instance.family != instance_.family;
  instance_ = instance;
  if (resized) applySize();
}

void WidgetWindow::showEntry(const WidgetTimeline& timeline, std::size_t index) {
  QWidget* next = nullptr;
  bool needsTicks = false;
  if (const auto* usage = std::get_if<Timeline<UsageEntry>>(&timeline.timeline)) {
    if (index < usage->entries.size())
      next = new UsageWidgetView(usage->entries[index], instance_.family, timeline.updateRequired, this);
  } else if (const auto* sessions = std::get_if<Timeline<SessionsEntry>>(&timeline.timeline)) {
    if (index < sessions->entries.size()) {
      SessionsWidgetView::Options options;
      options.family = instance_.family;
      options.updateRequired = timeline.updateRequired;
      options.locale = AppLocale::current();
      // The view gets a function and not a fixed time, so each redraw can read the current time.
      // It holds the clock's address, so the clock must outlive the view.
      options.now = [clock = &scheduler_.clock()] { return clock->now(); };
      const auto& entry = sessions->entries[index];
      // The minute redraw is for running times: an empty list or the update placeholder shows
      // none.
      needsTicks = !timeline.updateRequired && !entry.sessions.empty();
      next = new SessionsWidgetView(entry, options, callbacks_.action, this);
    }
  } else if (const auto* websites = std::get_if<Timeline<WebsitesEntry>>(&timeline.timeline)) {
    if (index < websites->entries.size())
      next = new WebsitesWidgetView(websites->entries[index], instance_.family, timeline.updateRequired, this);
  }
  // An index past the end lands here and leaves the current content and its tick untouched.
  if (!next) return;
  // content_ is null at the first entry, which delete accepts. A deleted QWidget removes itself
  // from its parent.
  delete content_;
  content_ = next;
  // resizeEvent() only reaches the view that exists at that moment, so a new one needs its
  // geometry set here. A child added to a visible parent also stays hidden until show() is called.
  content_->setGeometry(rect());
  content_->show();
  scheduleTick(needsTicks);
}

// Each tick repaints the same view and arms the next tick. The chain ends when showEntry() passes
// false, since the timer is dropped first.
void WidgetWindow::scheduleTick(bool needsTicks) {
  tick_.reset();
  if (!needsTicks) return;
  tick_ = scheduler_.schedule(kTickInterval, std::chrono::seconds(5), [this] {
    if (content_) content_->update();
    scheduleTick(true);
  });
}

void WidgetWindow::resizeEvent(QResizeEvent*) {
  if (content_) content_->setGeometry(rect());
  // The mask is in pixels and does not scale with the window, so it is built again at each size.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), WidgetStyle::kCornerRadius, WidgetStyle::kCornerRadius);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void WidgetWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), WidgetStyle::background(palette().color(QPalette::Window),
                                                   palette().color(QPalette::WindowText)));
}

void WidgetWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isWindow()) return QWidget::mousePressEvent(event);
  // A Wayland client never learns where its window is: whatever place it reports is not the
  // one the user dragged it to.
  userMove_ = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  // Cleared at each press so that the release can tell a click from a drag.
  userMoved_ = false;
  // The window manager moves the window where it can; otherwise we follow the pointer.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  // Pressing at (310, 220) with the frame at (300, 200) keeps (10, 20); with the pointer at (350,
  // 260) the window then goes to (340, 240). The frame's corner is used because move() places the
  // frame too.
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void WidgetWindow::mouseMoveEvent(QMouseEvent* event) {
  // Without an offset the platform is doing the move, or no drag began here.
  if (dragOffset_) move(event->globalPosition().toPoint() - *dragOffset_);
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent*) {
  // After a real drag userMove_ stays set, because the save timer in moveEvent() clears it.
  dragOffset_.reset();
  // A click that moved nothing: later moves are the platform's.
  if (!userMoved_) userMove_ = false;
}

void WidgetWindow::moveEvent(QMoveEvent*) {
  if (!isVisible() || !callbacks_.moved || !userMove_) return;
  userMoved_ = true;
  // Each move replaces the pending timer and restarts the wait: moves at 0, 200 and 400 ms give
  // one save at about 900 ms.
  saveMove_ = scheduler_.schedule(std::chrono::duration_cast<Scheduler::Duration>(kMoveSettle),
                                  std::chrono::milliseconds(100), [this] {
                                    // Cleared before the callback runs, so a move that follows the
                                    // save does not count as the user's.
                                    userMove_ = false;
                                    const auto place = pos();
                                    // A drag that ends where it began reports nothing. The new
                                    // place is stored first, so the next drag is compared with it.
                                    if (!instance_.position || instance_.position->x != place.x() ||
                                        instance_.position->y != place.y()) {
                                      instance_.position = WidgetPosition{place.x(), place.y()};
                                      callbacks_.moved(*instance_.position);
                                    }
                                  });
}

// The check marks show the state at the time of the call, so a menu is built for each opening. The
// connections use the window as context and end with it, even if the caller keeps the menu longer.
std::unique_ptr<QMenu> WidgetWindow::makeMenu() {
  auto menu = std::make_unique<QMenu>();
  QMenu* size = menu->addMenu(QString::fromStdString(localized("Size")));
  for (WidgetFamily family : supportedFamilies(instance_.kind)) {
    QAction* item = size->addAction(QString::fromStdString(localized(displayName(family))));
    item->setCheckable(true);
    item->setChecked(family == instance_.family);
    QObject::connect(item, &QAction::triggered, this, [this, family] {
      // Choosing the checked item again still triggers it, hence the comparison. An empty
      // std::function would throw when called, hence the test before each callback.
      if (callbacks_.setFamily && family != instance_.family) callbacks_.setFamily(family);
    });
  }
  if (instance_.kind == WidgetKind::aiSessions) {
    QMenu* provider = menu->addMenu(QString::fromStdString(localized(kProviderOptionTypeName)));
    for (ProviderOption option : {ProviderOption::claude, ProviderOption::codex}) {
      QAction* item = provider->addAction(QString::fromStdString(std::string(displayName(option))));
      item->setCheckable(true);
      item->setChecked(option == instance_.configuration.provider);
      QObject::connect(item, &QAction::triggered, this, [this, option] {
        if (callbacks_.setProvider && option != instance_.configuration.provider) callbacks_.setProvider(option);
      });
    }
  }
  menu->addSeparator();
  QObject::connect(menu->addAction(QString::fromStdString(localized("Add Widget…"))), &QAction::triggered, this,
                   [this] { if (callbacks_.addWidget) callbacks_.addWidget(); });
  QObject::connect(menu->addAction(QString::fromStdString(localized("Remove Widget"))), &QAction::triggered, this,
                   [this] { if (callbacks_.remove) callbacks_.remove(); });
  return menu;
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (!isWindow()) return;
  auto menu = makeMenu();
  // exec() runs its own event loop until the menu closes, so timers keep firing and the content
  // can change under an open menu.
  menu->exec(event->globalPos());
}

}  // namespace vesk
