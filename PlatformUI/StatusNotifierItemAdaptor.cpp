/*
 * Translates between the tray protocol and the item. Property reads go straight to the item, so
 * nothing is cached here; the item's change signals leave as the protocol's signals, and clicks
 * from the host come back as activate(). The item is also the parent and holds the context of the
 * current call, which Activate needs to answer GNOME Shell differently.
 */
#include "PlatformUI/StatusNotifierItemAdaptor.h"

#include <QDBusConnectionInterface>

#include "PlatformUI/StatusNotifierItem.h"

namespace vesk {

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem& item)
    : QDBusAbstractAdaptor(&item), item_(item) {
  // The item's signals have other names than the protocol's, so they are connected by hand below.
  setAutoRelaySignals(false);
  connect(&item_, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
  connect(&item_, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
  connect(&item_, &StatusNotifierItem::labelChanged, this,
          [this](const QString& text) { emit XAyatanaNewLabel(text, labelGuide()); });
}

QString StatusNotifierItemAdaptor::id() const { return item_.id(); }
QString StatusNotifierItemAdaptor::title() const { return item_.title(); }
QList<SniPixmap> StatusNotifierItemAdaptor::iconPixmap() const { return item_.pixmaps(); }
SniToolTip StatusNotifierItemAdaptor::toolTip() const { return item_.toolTip(); }
QString StatusNotifierItemAdaptor::accessibleDescription() const { return item_.accessibleDescription(); }
QString StatusNotifierItemAdaptor::label() const { return item_.label(); }
// The label itself: hosts reserve its width, and values keep a similar length.
QString StatusNotifierItemAdaptor::labelGuide() const { return item_.label(); }

void StatusNotifierItemAdaptor::Activate(int x, int y) {
  // The click takes effect first; the error sent to GNOME Shell changes only the reply, not what
  // the click did.
  item_.activate(x, y);
  // One click on GNOME's panel then keeps opening and closing the popover.
  if (calledByGnomeShell())
    item_.sendErrorReply(QString::fromLatin1(kActivationCancelled), QStringLiteral("The popover toggles on every click"));
}

bool StatusNotifierItemAdaptor::calledByGnomeShell() const {
  // Qt keeps the call's context on the object the adaptor serves.
  if (!item_.calledFromDBus()) return false;
  // connection() and message() mean something only during a call from the bus, hence the check
  // before them.
  const QDBusConnectionInterface* bus = item_.connection().interface();
  if (!bus) return false;
  const QDBusReply<QString> owner = bus->serviceOwner(QString::fromLatin1(StatusNotifierItem::kGnomeShellService));
  // A message carries its sender's unique name, so it is compared with the unique name that owns
  // the Shell's service.
  return owner.isValid() && owner.value() == item_.message().service();
}
void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) { item_.activate(x, y); }
void StatusNotifierItemAdaptor::ContextMenu(int x, int y) { item_.activate(x, y); }
// Does nothing, but its presence gives a host that calls it a normal reply instead of an
// unknown-method error.
void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}
void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString&) {}

}  // namespace vesk
