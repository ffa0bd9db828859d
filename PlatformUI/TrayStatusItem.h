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
  explicit TrayStatusItem(TrayHost& host, QObject* parent = nullptr);

  void setImage(const QImage& image) override;
  // One pixmap per slot size in the icon; Qt hands the tray the one that fits its slot.
  void setPicture(const Picture& picture) override;
  void setToolTip(const QString& text) override;
  void setVisible(bool visible) override;
  bool isVisible() const override { return wanted_; }
  std::optional<QRect> geometry() const override;

  // How many times the desktop was handed a new image (tests check it stays put).
  int imageUpdates() const { return imageUpdates_; }
  bool isShown() const { return tray_.isVisible(); }
  // The icon the desktop was handed last.
  QIcon icon() const { return tray_.icon(); }

 private:
  void show();
  void setImages(std::vector<QImage> images);
  QIcon iconFor(const std::vector<QImage>& images);
  TrayHost& host_;
  QSystemTrayIcon tray_;
  std::vector<QImage> images_;
  // Icons of pictures their caller keeps and shows again (an animation's frames), by the
  // pictures' cache keys: turning every picture of a frame into a pixmap again, several frames
  // a second, was most of the main thread's work.
  std::vector<std::pair<std::vector<qint64>, QIcon>> keptIcons_;
  bool wanted_ = false;
  int imageUpdates_ = 0;
};

}  // namespace vesk
