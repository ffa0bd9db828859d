#include "PlatformUI/TrayStatusItem.h"

#include <QPixmap>
#include <algorithm>

namespace vesk {

TrayStatusItem::TrayStatusItem(TrayHost& host, QObject* parent) : StatusItem(parent), host_(host) {
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Hosts differ in which button they report; both open the item's popover, as a click does.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) emit clicked();
  });
  connect(&host_, &TrayHost::becameAvailable, this, [this] {
    if (!wanted_) return;
    // Qt docks an icon only when it is shown; hide first so a host that appeared after the
    // first try gets it.
    tray_.hide();
    show();
  });
}

void TrayStatusItem::setImage(const QImage& image) { setImages({image}); }

void TrayStatusItem::setPicture(const Picture& picture) {
  std::vector<QImage> images;
  for (int side : kPictureSides) images.push_back(picture(side));
  setImages(std::move(images));
}

void TrayStatusItem::setImages(std::vector<QImage> images) {
  if (std::equal(images.begin(), images.end(), images_.begin(), images_.end(), samePixels)) return;
  images_ = std::move(images);
  ++imageUpdates_;
  tray_.setIcon(iconFor(images_));
}

QIcon TrayStatusItem::iconFor(const std::vector<QImage>& images) {
  // At most two rounds of a 24-frame animation, so old frames are not held for long.
  constexpr std::size_t kKeptIcons = 48;
  // A picture shared with its caller is one the caller keeps; a fresh one (a new reading) is
  // never shown twice, and keeping its icon would only keep its pixels alive.
  const bool kept = std::none_of(images.begin(), images.end(), [](const QImage& image) { return image.isDetached(); });
  if (!kept) keptIcons_.clear();
  std::vector<qint64> keys;
  for (const QImage& image : images) keys.push_back(image.cacheKey());
  if (kept)
    for (const auto& [known, icon] : keptIcons_)
      if (known == keys) return icon;
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  if (kept) {
    if (keptIcons_.size() >= kKeptIcons) keptIcons_.clear();
    keptIcons_.emplace_back(std::move(keys), icon);
  }
  return icon;
}

void TrayStatusItem::setToolTip(const QString& text) {
  if (tray_.toolTip() != text) tray_.setToolTip(text);
}

void TrayStatusItem::setVisible(bool visible) {
  wanted_ = visible;
  if (!visible) {
    tray_.hide();
    return;
  }
  show();
}

void TrayStatusItem::show() {
  if (!host_.isAvailable()) {
    host_.waitForHost();
    return;
  }
  tray_.show();
}

std::optional<QRect> TrayStatusItem::geometry() const {
  const QRect rect = tray_.geometry();
  if (rect.isEmpty()) return std::nullopt;
  return rect;
}

}  // namespace vesk
