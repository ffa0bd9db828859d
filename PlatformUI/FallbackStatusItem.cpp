#include "PlatformUI/FallbackStatusItem.h"

#include <QDBusServiceWatcher>

#include <algorithm>
#include <utility>
#include <vector>

#include "PlatformUI/StatusNotifierItem.h"

namespace vesk {
namespace {

// The items still in the XEmbed tray, in the order they were first shown, then the hidden
// ones: hosts place items in the order they register, so all move together in this order.
std::vector<FallbackStatusItem*>& waiting() {
  static std::vector<FallbackStatusItem*> items;
  return items;
}

}  // namespace

FallbackStatusItem::FallbackStatusItem(std::unique_ptr<StatusItem> tray, Make notifier, const QDBusConnection& bus,
                                       QObject* parent)
    : StatusItem(parent), notifier_(std::move(notifier)) {
  adopt(std::move(tray));
  watcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(StatusNotifierItem::kWatcherService), bus,
                                                   QDBusServiceWatcher::WatchForRegistration);
  connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, &FallbackStatusItem::moveAllToNotifier);
  waiting().push_back(this);
  // A watcher that came between the caller's look and this watch.
  if (StatusNotifierItem::watcherAvailable(bus)) moveToNotifier();
}

FallbackStatusItem::~FallbackStatusItem() { std::erase(waiting(), this); }

void FallbackStatusItem::moveAllToNotifier() {
  const std::vector<FallbackStatusItem*> items = waiting();
  for (FallbackStatusItem* item : items) item->moveToNotifier();
}

void FallbackStatusItem::adopt(std::unique_ptr<StatusItem> item) {
  current_ = std::move(item);
  connect(current_.get(), &StatusItem::clicked, this, &StatusItem::clicked);
  connect(current_.get(), &StatusItem::hostChanged, this, &StatusItem::hostChanged);
}

void FallbackStatusItem::moveToNotifier() {
  if (!notifier_) return;
  std::erase(waiting(), this);
  std::unique_ptr<StatusItem> previous = std::move(current_);
  adopt(std::exchange(notifier_, {})());
  // Called from the watch's own signal.
  if (watcher_) watcher_.release()->deleteLater();
  if (picture_) current_->setPicture(picture_);
  else if (image_) current_->setImage(*image_);
  current_->setToolTip(toolTip_);
  current_->setLabel(label_);
  previous->setVisible(false);
  current_->setVisible(visible_);
  if (current_->showsAnimation() != previous->showsAnimation() || current_->showsLabel() != previous->showsLabel())
    emit hostChanged();
}

void FallbackStatusItem::setImage(const QImage& image) {
  image_ = image;
  picture_ = {};
  current_->setImage(image);
}

void FallbackStatusItem::setPicture(const Picture& picture) {
  picture_ = picture;
  image_.reset();
  current_->setPicture(picture);
}

void FallbackStatusItem::setToolTip(const QString& text) {
  toolTip_ = text;
  current_->setToolTip(text);
}

void FallbackStatusItem::setLabel(const QString& text) {
  label_ = text;
  current_->setLabel(text);
}

void FallbackStatusItem::setVisible(bool visible) {
  visible_ = visible;
  if (visible && !shown_ && notifier_) {
    // First shown now: after the ones shown before it.
    shown_ = true;
    std::erase(waiting(), this);
    const auto firstHidden = std::find_if(waiting().begin(), waiting().end(), [](auto* item) { return !item->shown_; });
    waiting().insert(firstHidden, this);
  }
  current_->setVisible(visible);
}

}  // namespace vesk
