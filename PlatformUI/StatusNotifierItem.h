#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

#include "PlatformUI/Scheduler.h"
#include "PlatformUI/StatusItem.h"
#include "PlatformUI/StatusNotifierTypes.h"

class QDBusServiceWatcher;

namespace vesk {

// A StatusItem shown through the StatusNotifierItem protocol (KDE Plasma, the GNOME
// AppIndicator extension, XFCE and LXQt panels). Each item has a bus connection of its own, so
// its object sits at the protocol's fixed path "/StatusNotifierItem" under its own unique name,
// which every watcher accepts; hiding the item closes that connection and the host drops it.
// Hosts pick the pixmap nearest to their slot from the sizes we offer; a click arrives as
// Activate(x, y) with the point where the popover belongs. When the watcher restarts (a new
// panel) the item registers again.
class StatusNotifierItem final : public StatusItem, protected QDBusContext {
  Q_OBJECT
  // Answers calls in the context of the message they came in.
  friend class StatusNotifierItemAdaptor;

 public:
  static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
  static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
  static constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
  static constexpr const char* kObjectPath = "/StatusNotifierItem";
  static constexpr const char* kGnomeShellService = "org.gnome.Shell";

  // Opens a new connection to the bus the items live on, under a connection name of Qt's.
  using Connect = std::function<QDBusConnection(const QString& connectionName)>;
  // The session bus.
  static Connect sessionBus();
  // Whether a watcher owns its name on the bus behind `bus`.
  static bool watcherAvailable(const QDBusConnection& bus);

  // Hosts fetch and redraw the whole icon on every NewIcon (GNOME's extension in its compositor
  // process): pictures that change faster than this reach the host once per interval, the
  // latest at its end.
  static constexpr std::chrono::seconds kIconInterval{2};

  // `id` names the item to the host (stable per item, e.g. "vesk-cpu"); `scheduler` times the
  // icon interval.
  StatusNotifierItem(QString id, QString title, Connect connect, Scheduler& scheduler, QObject* parent = nullptr);
  ~StatusNotifierItem() override;

  void setImage(const QImage& image) override;
  void setPicture(const Picture& picture) override;
  void setToolTip(const QString& text) override;
  void setLabel(const QString& text) override;
  void setVisible(bool visible) override;
  bool isVisible() const override { return wanted_; }
  // A 1×1 rectangle at the point of the last Activate, in logical pixels (NativePixels::fromHost),
  // none before the first.
  std::optional<QRect> geometry() const override;
  // Hosts fetch and redraw the whole picture on every change (GNOME's extension inside the
  // compositor), so a turning sparkle would keep the panel busy.
  bool showsAnimation() const override { return false; }
  // GNOME's AppIndicator extension, whose watcher is GNOME Shell itself, shows labels; it never
  // shows tooltips, so they are not announced to it (the property stays current).
  bool showsLabel() const override { return gnomeHost_; }

  // Whether the watcher accepted the item (registered and not since closed).
  bool isRegistered() const { return registered_; }
  // The item's unique bus name while shown.
  QString busName() const;

  // What the host reads (the adaptor's properties).
  const QString& id() const { return id_; }
  const QString& title() const { return title_; }
  const SniPixmaps& pixmaps() const { return pixmaps_; }
  // The value goes in the tooltip's title: some hosts (LXQt's) show nothing but the title.
  SniToolTip toolTip() const { return {QString(), {}, toolTip_.isEmpty() ? title_ : toolTip_, QString()}; }
  // What screen readers say for the picture: the tooltip's text, else the title. Where the
  // label carries the value, the title: the host asks again only when the picture changes.
  const QString& accessibleDescription() const { return toolTip_.isEmpty() || gnomeHost_ ? title_ : toolTip_; }
  const QString& label() const { return label_; }

  // From the host.
  void activate(int x, int y);

 signals:
  void registeredChanged(bool registered);
  // For the adaptor, which turns them into the protocol's signals.
  void iconChanged();
  void toolTipChanged();
  void labelChanged(const QString& label);

 private:
  void open();
  void close();
  void registerWithWatcher();
  void learnHost();
  void setGnomeHost(bool gnome);
  void setPixmaps(SniPixmaps pixmaps);
  void announceIcon();

  QString id_, title_;
  Connect connect_;
  QString connectionName_;  // empty while closed
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  Scheduler& scheduler_;
  SniPixmaps pixmaps_;                             // what the host was last told of
  std::optional<SniPixmaps> pending_;              // newer, held until the interval ends
  std::unique_ptr<Scheduler::Timer> iconInterval_;  // running while a NewIcon was sent lately
  QString toolTip_, label_;
  bool wanted_ = false;
  bool registered_ = false;
  bool gnomeHost_ = false;
  std::optional<QPoint> activatedAt_;
};

}  // namespace vesk
