#include "PlatformUI/StatusNotifierItemAdaptor.h"

#include "PlatformUI/StatusNotifierItem.h"

namespace vesk {

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem& item)
    : QDBusAbstractAdaptor(&item), item_(item) {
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

void StatusNotifierItemAdaptor::Activate(int x, int y) { item_.activate(x, y); }
void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) { item_.activate(x, y); }
void StatusNotifierItemAdaptor::ContextMenu(int x, int y) { item_.activate(x, y); }
void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}
void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString&) {}

}  // namespace vesk
