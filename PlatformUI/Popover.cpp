#include "PlatformUI/Popover.h"

#include <QCursor>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "PlatformUI/DesktopPanels.h"
#include "PlatformUI/StatusItem.h"
#include "PlatformUI/WindowKeys.h"

namespace vesk {

// Shows the content at its preferred size, up to `limit` pixels high; taller content scrolls.
// Where the compositor places the window, the height is fixed for an opening instead, and the
// content keeps its own size at the top.
class Popover::Scroller final : public QScrollArea {
 public:
  int limit = QWIDGETSIZE_MAX;
  std::optional<int> fixedHeight;

  explicit Scroller(bool followsContent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(followsContent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // The content's preferred size at its preferred width.
  QSize contentSize() const {
    const QWidget* content = widget();
    if (!content) return {0, 0};
    const QSize hint = content->sizeHint().expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
    return {hint.width(), content->hasHeightForWidth() ? content->heightForWidth(hint.width()) : hint.height()};
  }
  // A fixed-size window makes room for the scroll bar from the start: content that grows past
  // the height scrolls without being squeezed.
  QSize sizeHint() const override {
    if (!widget()) return {0, 0};
    const QSize own = contentSize();
    const int bar = verticalScrollBar()->sizeHint().width();
    if (fixedHeight) return {own.width() + bar, *fixedHeight};
    if (own.height() <= limit) return own;
    return {own.width() + bar, limit};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Where the window keeps its size, the content is sized here rather than by the scroll area.
  void fitContent() {
    if (!widgetResizable() && widget()) widget()->resize(contentSize());
  }
};

namespace {

// The popovers that are open; at most one at a time.
std::vector<Popover*>& openPopovers() {
  static std::vector<Popover*> open;
  return open;
}

}  // namespace

Popover::Popover(QWidget* parent, std::shared_ptr<const Clock> clock, Placement placement)
    // Not a Qt::Popup: a popup grabs the pointer, so the click on another tray item would only
    // close it and never reach that item's host.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      clock_(std::move(clock)),
      placement_(placement),
      scroller_(new Scroller(placement == Placement::byPopover)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The window is always the content's preferred size, also when that changes while open.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(scroller_);
  scroller_->viewport()->installEventFilter(this);
  new WindowKeys(*this, WindowKeys::Closing::elsewhere);
}

Popover::~Popover() { std::erase(openPopovers(), this); }

Popover::Placement Popover::placementFor(QStringView platformName) {
  // "wayland", "wayland-egl", "wayland-xcomposite-glx", …
  return platformName.startsWith(u"wayland") ? Placement::byCompositor : Placement::byPopover;
}

int Popover::compositorPlacedHeight(const QRect& available) {
  return std::max(available.height() - 2 * kPanelReach, available.height() / 2);
}

int Popover::shownHeight(Content content, int contentHeight, int limit) {
  return content == Content::grows ? limit : std::min(contentHeight, limit);
}

QPoint Popover::placement(const QRect& anchor, const QSize& size, const QRect& available) {
  const int centredX = anchor.left() + (anchor.width() - size.width()) / 2;
  const int centredY = anchor.top() + (anchor.height() - size.height()) / 2;
  // The gap is kept from the item and from the panel's edge of the work area both: a host that
  // reports only the clicked point (GNOME's top bar) leaves the item short of that edge.
  QPoint position;
  if (anchor.right() < available.left()) {  // panel on the left
    position = {std::max(anchor.right(), available.left() - 1) + 1 + kGap, centredY};
  } else if (anchor.left() > available.right()) {  // panel on the right
    position = {std::min(anchor.left(), available.right() + 1) - kGap - size.width(), centredY};
  } else {
    const bool below = anchor.center().y() < available.center().y();
    position = {centredX, below ? std::max(anchor.bottom(), available.top() - 1) + 1 + kGap
                                : std::min(anchor.top(), available.bottom() + 1) - kGap - size.height()};
  }
  // Clamp; a popup larger than the area keeps its top-left corner visible.
  position.setX(std::max(available.left(), std::min(position.x(), available.right() + 1 - size.width())));
  position.setY(std::max(available.top(), std::min(position.y(), available.bottom() + 1 - size.height())));
  return position;
}

QRect Popover::anchorAt(const QPoint& point, const QRect& screen, const std::optional<QRect>& panel) {
  const int toTop = point.y() - screen.top(), toBottom = screen.bottom() - point.y();
  const int toLeft = point.x() - screen.left(), toRight = screen.right() - point.x();
  bool vertical = std::min(toTop, toBottom) <= std::min(toLeft, toRight);  // the item's edge: top or bottom
  const bool inPanel = panel && panel->contains(point) && !panel->contains(screen);
  // A panel runs along its edge, so its long side tells the edge also for an item near a corner.
  if (inPanel) vertical = panel->width() >= panel->height();
  const QPoint middle = screen.center();
  if (vertical && toTop <= toBottom) {
    const bool along = inPanel && panel->top() <= screen.top() && panel->bottom() < middle.y();
    return QRect(QPoint(point.x(), screen.top()), QPoint(point.x(), along ? std::max(point.y(), panel->bottom()) : point.y()));
  }
  if (vertical) {
    const bool along = inPanel && panel->bottom() >= screen.bottom() && panel->top() > middle.y();
    return QRect(QPoint(point.x(), along ? std::min(point.y(), panel->top()) : point.y()), QPoint(point.x(), screen.bottom()));
  }
  if (toLeft <= toRight) {
    const bool along = inPanel && panel->left() <= screen.left() && panel->right() < middle.x();
    return QRect(QPoint(screen.left(), point.y()), QPoint(along ? std::max(point.x(), panel->right()) : point.x(), point.y()));
  }
  const bool along = inPanel && panel->right() >= screen.right() && panel->left() > middle.x();
  return QRect(QPoint(along ? std::min(point.x(), panel->left()) : point.x(), point.y()), QPoint(screen.right(), point.y()));
}

bool Popover::couldBeOnPanel(const QPoint& point, const QList<QRect>& screens, const std::optional<QRect>& panel) {
  const auto screen = std::find_if(screens.begin(), screens.end(), [&](const QRect& s) { return s.contains(point); });
  if (screen == screens.end()) return false;
  // A window over the whole screen (a desktop, or the compositor's own X window under Xwayland)
  // is not a panel and says nothing about the point.
  if (panel && !panel->contains(*screen)) {
    if (!panel->contains(point)) return false;
    const QPoint middle = screen->center();
    return (panel->top() <= screen->top() && panel->bottom() < middle.y()) ||
           (panel->bottom() >= screen->bottom() && panel->top() > middle.y()) ||
           (panel->left() <= screen->left() && panel->right() < middle.x()) ||
           (panel->right() >= screen->right() && panel->left() > middle.x());
  }
  const int side = StatusItem::kPictureSides[std::size(StatusItem::kPictureSides) - 1];
  if (point.x() < side && point.y() < side) return false;
  return std::min({point.y() - screen->top(), screen->bottom() - point.y(), point.x() - screen->left(),
                   screen->right() - point.x()}) < kPanelReach;
}

int Popover::maximumHeight(const QRect& anchor, const QRect& available) {
  if (anchor.right() < available.left() || anchor.left() > available.right()) return available.height();
  const bool below = anchor.center().y() < available.center().y();
  const int room = below ? available.bottom() - std::max(anchor.bottom(), available.top() - 1) - kGap
                         : std::min(anchor.top(), available.bottom() + 1) - kGap - available.top();
  return std::max(0, std::min(room, available.height()));
}

void Popover::setContent(QWidget* content, Content kind) {
  if (content_) {
    // Deleted later: the old content may be the one whose event led here.
    content_->hide();
    scroller_->takeWidget();
    content_->deleteLater();
  }
  content_ = content;
  contentKind_ = kind;
  if (!content) return;
  scroller_->setWidget(content);
  scroller_->fitContent();
  scroller_->updateGeometry();
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
  // The content's preferred size changed (Qt tells its parent, the viewport): the scroller's
  // follows, and with it the window's.
  if (watched == scroller_->viewport() && event->type() == QEvent::LayoutRequest) {
    scroller_->fitContent();
    scroller_->updateGeometry();
  }
  return QWidget::eventFilter(watched, event);
}

void Popover::toggle(const StatusItem& item) { toggle(item.geometry()); }

void Popover::toggle(std::optional<QRect> anchor) {
  if (isVisible()) {
    hide();
    return;
  }
  if (isReopenGuarded()) return;
  showAnchored(anchor);
}

int Popover::heightLimit() const { return scroller_->limit; }

bool Popover::isReopenGuarded() const { return hiddenAt_ && clock_->monotonic() - *hiddenAt_ < kReopenGuard; }

void Popover::showAnchored(std::optional<QRect> anchor) {
  anchor_ = anchor.value_or(QRect(QCursor::pos(), QSize(1, 1)));
  // A point stands for an item whose extent the desktop did not tell.
  if (anchor_.width() <= 1 && anchor_.height() <= 1) {
    QPoint point = anchor_.topLeft();
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
    if (anchor && !couldBeOnPanel(point, screens, DesktopPanels::windowAt(point))) {
      point = QCursor::pos();
      anchor_ = QRect(point, QSize(1, 1));
    }
    anchor_ = anchorAt(point, screenArea(), DesktopPanels::windowAt(point));
  }
  if (placement_ == Placement::byCompositor) {
    // The compositor places the window once, at the size it is first shown with: that size
    // is final for this opening, and the window fits the screen wherever it lands.
    scroller_->limit = compositorPlacedHeight(availableArea());
    scroller_->fixedHeight = shownHeight(contentKind_, scroller_->contentSize().height(), scroller_->limit);
  } else {
    // Content taller than the room beside the item scrolls instead of covering it.
    scroller_->limit = maximumHeight(anchor_, availableArea());
  }
  for (Popover* other : std::vector<Popover*>(openPopovers())) {
    if (other != this) other->hide();
  }
  scroller_->fitContent();
  scroller_->updateGeometry();
  adjustSize();
  place();
  show();
  raise();
  activateWindow();
}

QRect Popover::availableArea() const {
  QScreen* screen = QGuiApplication::screenAt(anchor_.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(anchor_.topLeft(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

QRect Popover::screenArea() const {
  QScreen* screen = QGuiApplication::screenAt(anchor_.topLeft());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(anchor_.topLeft(), QSize(1, 1));
}

void Popover::place() { move(placement(anchor_, size(), availableArea())); }

void Popover::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Content that grows or shrinks while open keeps its place at the anchor, inside the screen.
  if (isVisible()) place();
}

void Popover::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool Popover::event(QEvent* event) {
  // The user went on in another window.
  if (event->type() == QEvent::WindowDeactivate && isVisible()) hide();
  return QWidget::event(event);
}

void Popover::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (std::find(openPopovers().begin(), openPopovers().end(), this) == openPopovers().end())
    openPopovers().push_back(this);
  emit opened();
}

void Popover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  std::erase(openPopovers(), this);
  hiddenAt_ = clock_->monotonic();
  emit closed();
}

}  // namespace vesk
