/*
 * Puts an item in the tray over D-Bus and keeps what the host reads. Showing it opens a private
 * connection, exports the object, registers with the watcher and then asks who the host is; hiding
 * it closes the connection. The connection name is the shared state behind this: it is empty while
 * closed, and late replies are compared with it. Pictures pass through a rate limit, where one is
 * announced at once and later ones wait for the interval to end.
 */
#include "PlatformUI/StatusNotifierItem.h"

#include <QCursor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <atomic>
#include <memory>

#include "Platform/Log.h"
#include "PlatformUI/NativePixels.h"
#include "PlatformUI/StatusNotifierItemAdaptor.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("tray");
  return instance;
}

// The counter never hands out the same name twice, so a reply can be matched to the connection it
// was asked on.
QString nextConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("vesk-status-item-%1").arg(++counter);
}

}  // namespace

StatusNotifierItem::Connect StatusNotifierItem::sessionBus() {
  return [](const QString& name) { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name); };
}

bool StatusNotifierItem::watcherAvailable(const QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return false;
  return bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService)).value();
}

StatusNotifierItem::StatusNotifierItem(QString id, QString title, Connect connect, Scheduler& scheduler,
                                       QObject* parent)
    : StatusItem(parent),
      id_(std::move(id)),
      title_(std::move(title)),
      connect_(std::move(connect)),
      scheduler_(scheduler) {
  registerStatusNotifierTypes();
  // The adaptor makes itself a child of the item, which deletes it later and lets ExportAdaptors
  // find it.
  new StatusNotifierItemAdaptor(*this);
}

StatusNotifierItem::~StatusNotifierItem() { close(); }

QString StatusNotifierItem::busName() const {
  if (connectionName_.isEmpty()) return {};
  // Looks up the connection already open under this name; no new one is made.
  return QDBusConnection(connectionName_).baseService();
}

void StatusNotifierItem::setImage(const QImage& image) { setPixmaps({SniPixmap::fromImage(image)}); }

void StatusNotifierItem::setPicture(const Picture& picture) {
  SniPixmaps pixmaps;
  // Calls `picture` seven times, once per side, so it should be cheap to draw.
  for (int side : kPictureSides) pixmaps.push_back(SniPixmap::fromImage(picture(side)));
  setPixmaps(std::move(pixmaps));
}

void StatusNotifierItem::setPixmaps(SniPixmaps pixmaps) {
  auto same = [](const SniPixmaps& a, const SniPixmaps& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
      if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].argb != b[i].argb) return false;
    }
    return true;
  };
  // Within the interval only the newest picture is kept. If B and C follow A after 0.5 and 1
  // second, the host hears of C at 2 seconds and never of B.
  if (iconInterval_) {
    // Back to what the host already has: nothing is left to announce.
    if (same(pixmaps, pixmaps_)) pending_.reset();
    else if (!pending_ || !same(pixmaps, *pending_)) pending_ = std::move(pixmaps);
    return;
  }
  if (same(pixmaps, pixmaps_)) return;
  pixmaps_ = std::move(pixmaps);
  announceIcon();
}

void StatusNotifierItem::announceIcon() {
  emit iconChanged();
  // Each announcement starts a new interval, so a steady stream of changes still goes out once per
  // interval. An interval that ends with nothing pending clears the timer, and the next change
  // goes out at once.
  iconInterval_ = scheduler_.schedule(kIconInterval, std::chrono::milliseconds(200), [this] {
    if (!pending_) {
      iconInterval_.reset();
      return;
    }
    pixmaps_ = std::move(*pending_);
    pending_.reset();
    announceIcon();
  });
}

void StatusNotifierItem::setToolTip(const QString& text) {
  if (text == toolTip_) return;
  toolTip_ = text;
  if (!gnomeHost_) emit toolTipChanged();
}

void StatusNotifierItem::setLabel(const QString& text) {
  if (text == label_) return;
  label_ = text;
  emit labelChanged(label_);
}

void StatusNotifierItem::setVisible(bool visible) {
  if (visible == wanted_) return;
  // Records the wish even if open() finds no bus; another try then takes a hide and a show.
  wanted_ = visible;
  if (visible) open();
  else close();
}

std::optional<QRect> StatusNotifierItem::geometry() const {
  if (!activatedAt_) return std::nullopt;
  return QRect(*activatedAt_, QSize(1, 1));
}

void StatusNotifierItem::activate(int x, int y) {
  // Stored before the signal, so a listener that asks for geometry() gets the point of this very
  // click.
  activatedAt_ = NativePixels::fromHost(QPoint(x, y), QCursor::pos(), NativePixels::screens());
  emit clicked();
}

void StatusNotifierItem::open() {
  connectionName_ = nextConnectionName();
  QDBusConnection bus = connect_(connectionName_);
  if (!bus.isConnected()) {
    log().error("No session bus for the tray item " + id_.toStdString());
    return;
  }
  // Exported before registering, since the host may read the properties as soon as it learns of
  // the item.
  bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors);
  // A panel that starts (or restarts) later gets the item too.
  watcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kWatcherService), bus,
                                                   QDBusServiceWatcher::WatchForOwnerChange);
  connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            // Any change of owner ends the old registration. An empty new owner means the watcher
            // left; otherwise the new one knows nothing of this item and has to be told.
            if (registered_) {
              registered_ = false;
              emit registeredChanged(false);
            }
            if (!owner.isEmpty()) registerWithWatcher();
          });
  registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher() {
  if (connectionName_.isEmpty()) return;
  QDBusConnection bus(connectionName_);
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService),
                                                     QString::fromLatin1(kWatcherPath),
                                                     QString::fromLatin1(kWatcherInterface),
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  // The unique name, as every item sits at the same object path and only the connection tells them
  // apart.
  call << bus.baseService();
  auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  const QString name = connectionName_;
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (name != connectionName_) return;  // closed (or reopened) meanwhile
    if (done->isError()) {
      // No watcher yet: the owner watch registers the item when one appears.
      log().info("Tray item not registered: " + done->error().message().toStdString());
      return;
    }
    registered_ = true;
    emit registeredChanged(true);
    learnHost();
  });
}

// Finds out whether GNOME Shell itself is the watcher, by asking the bus for the owners of both
// names without blocking.
void StatusNotifierItem::learnHost() {
  QDBusConnectionInterface* daemon = QDBusConnection(connectionName_).interface();
  if (!daemon) return;
  const auto ownerOf = [daemon](const char* name) {
    return daemon->asyncCall(QStringLiteral("GetNameOwner"), QString::fromLatin1(name));
  };
  struct Owners {
    QDBusPendingReply<QString> watcher, shell;
  };
  const auto owners = std::make_shared<Owners>(Owners{ownerOf(kWatcherService), ownerOf(kGnomeShellService)});
  // Waits on the second question only; by the time it is answered, the first one is too.
  auto* pending = new QDBusPendingCallWatcher(owners->shell, this);
  const QString name = connectionName_;
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this, name, owners](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (name != connectionName_) return;
    owners->watcher.waitForFinished();  // the bus answers in order: already here
    // One process owning both names shows the same unique name twice. If either name has no owner,
    // its query fails and the host counts as another one.
    setGnomeHost(owners->watcher.isValid() && owners->shell.isValid() && owners->watcher.value() == owners->shell.value());
  });
}

void StatusNotifierItem::setGnomeHost(bool gnome) {
  if (gnome == gnomeHost_) return;
  gnomeHost_ = gnome;
  // Another host may show the tooltip this one did not hear about.
  if (!gnome) emit toolTipChanged();
  emit hostChanged();
}

void StatusNotifierItem::close() {
  if (connectionName_.isEmpty()) return;
  // Goes first, so no owner change can start a registration while the connection is being closed.
  watcher_.reset();
  {
    // The scope ends this reference before the disconnect: a connection stays open as long as a
    // QDBusConnection still refers to it.
    QDBusConnection bus(connectionName_);
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
  }
  // The unique name goes with the connection; the watcher then drops the item.
  QDBusConnection::disconnectFromBus(connectionName_);
  // From here on, replies to calls still under way no longer match and are ignored.
  connectionName_.clear();
  if (registered_) {
    registered_ = false;
    emit registeredChanged(false);
  }
}

}  // namespace vesk
