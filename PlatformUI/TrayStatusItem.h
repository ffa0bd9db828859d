#pragma once
#include <QIcon>
#include <QSystemTrayIcon>
#include <vector>

#include "PlatformUI/StatusItem.h"
#include "PlatformUI/TrayHost.h"

namespace vesk {

// A StatusItem shown as a QSystemTrayIcon. While the desktop has no tray host it waits for
// one (TrayHost) and shows itself when it appears.
class TrayStatusItem final : public StatusItem {
  Q_OBJECT
 public:
  explicit TrayStatusItem(TrayHost& host = TrayHost::shared(), QObject* parent = nullptr);

  void setImage(const QImage& image) override;
  // Docked, the picture for the slot it has; before that one per slot size, and Qt hands the
  // tray the one that fits.
  void setPicture(const Picture& picture) override;
  void setToolTip(const QString& text) override;
  void setVisible(bool visible) override;
  bool isVisible() const override { return wanted_; }
  std::optional<QRect> geometry() const override;

  // The picture size for a slot of `slot` logical pixels.
  static int sideFor(QSize slot, qreal devicePixelRatio);

  // How many times the desktop was handed a new image (tests check it stays put).
  int imageUpdates() const { return imageUpdates_; }
  bool isShown() const { return tray_.isVisible(); }

 private:
  void show();
  // The picture size that fits the slot the tray gave the icon; none before it is docked.
  std::optional<int> slotSide() const;
  void setImages(std::vector<QImage> images);
  TrayHost& host_;
  QSystemTrayIcon tray_;
  std::vector<QImage> images_;
  bool wanted_ = false;
  int imageUpdates_ = 0;
};

}  // namespace vesk
