#pragma once
#include <QDBusConnection>
#include <functional>
#include <memory>
#include <optional>

#include "PlatformUI/StatusItem.h"

class QDBusServiceWatcher;

namespace vesk {

// A StatusItem shown through the XEmbed tray until a StatusNotifierWatcher appears on the bus
// (a panel that starts after the app, as autostarted apps often do), then as a
// StatusNotifierItem with everything it showed: panels that host only StatusNotifierItems
// would otherwise never show it. All such items move at once, in the order they were first
// shown, so the host places them as it would have.
class FallbackStatusItem final : public StatusItem {
  Q_OBJECT
 public:
  using Make = std::function<std::unique_ptr<StatusItem>()>;

  // `tray` shows the item until a watcher owns its name on `bus`; `notifier` makes the item
  // that takes over then.
  FallbackStatusItem(std::unique_ptr<StatusItem> tray, Make notifier, const QDBusConnection& bus,
                     QObject* parent = nullptr);
  ~FallbackStatusItem() override;

  void setImage(const QImage& image) override;
  void setPicture(const Picture& picture) override;
  void setToolTip(const QString& text) override;
  void setLabel(const QString& text) override;
  void setVisible(bool visible) override;
  bool isVisible() const override { return visible_; }
  std::optional<QRect> geometry() const override { return current_->geometry(); }
  bool showsAnimation() const override { return current_->showsAnimation(); }
  bool showsLabel() const override { return current_->showsLabel(); }

  // Whether the StatusNotifierItem has taken over.
  bool hasMoved() const { return !notifier_; }

 private:
  void adopt(std::unique_ptr<StatusItem> item);
  void moveToNotifier();
  void moveAllToNotifier();

  std::unique_ptr<StatusItem> current_;
  Make notifier_;  // empty once moved
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  // What the item shows, for the one that takes over.
  std::optional<QImage> image_;
  Picture picture_;
  QString toolTip_, label_;
  bool visible_ = false;
  bool shown_ = false;  // shown at least once
};

}  // namespace vesk
