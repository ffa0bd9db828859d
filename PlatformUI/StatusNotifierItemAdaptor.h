#pragma once
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

#include "PlatformUI/StatusNotifierTypes.h"

namespace vesk {

class StatusNotifierItem;

// The org.kde.StatusNotifierItem interface of one item, with the Ayatana label extension that
// the GNOME AppIndicator extension shows. Properties are read from the item on each request.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconThemePath READ empty)
  Q_PROPERTY(QString IconName READ empty)
  Q_PROPERTY(QList<vesk::SniPixmap> IconPixmap READ iconPixmap)
  Q_PROPERTY(QString OverlayIconName READ empty)
  Q_PROPERTY(QList<vesk::SniPixmap> OverlayIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionIconName READ empty)
  Q_PROPERTY(QList<vesk::SniPixmap> AttentionIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ empty)
  Q_PROPERTY(QString IconAccessibleDesc READ accessibleDescription)
  Q_PROPERTY(QString AttentionAccessibleDesc READ accessibleDescription)
  Q_PROPERTY(vesk::SniToolTip ToolTip READ toolTip)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)
  Q_PROPERTY(QString XAyatanaLabel READ label)
  Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

 public:
  // GNOME Shell's AppIndicator extension counts a click's press and release as two clicks, and
  // so activates on a single click, until an Activate succeeds; from then on it activates only
  // on a double click. Its Activate gets this error back (GLib's "operation was cancelled"),
  // which the extension neither logs nor counts as success.
  static constexpr const char* kActivationCancelled = "org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19";

  explicit StatusNotifierItemAdaptor(StatusNotifierItem& item);

  QString category() const { return QStringLiteral("ApplicationStatus"); }
  QString id() const;
  QString title() const;
  QString status() const { return QStringLiteral("Active"); }
  int windowId() const { return 0; }
  QString empty() const { return {}; }
  QList<SniPixmap> iconPixmap() const;
  QList<SniPixmap> noPixmaps() const { return {}; }
  SniToolTip toolTip() const;
  QString accessibleDescription() const;
  bool itemIsMenu() const { return false; }
  // No menu: hosts that ask for one get nothing and send ContextMenu instead.
  QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }
  QString label() const;
  QString labelGuide() const;

 public slots:
  // Every button opens the item's popover: hosts differ in which one a left click reports.
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  void Scroll(int delta, const QString& orientation);
  void ProvideXdgActivationToken(const QString& token);

 signals:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);
  void XAyatanaNewLabel(const QString& label, const QString& guide);

 private:
  bool calledByGnomeShell() const;

  StatusNotifierItem& item_;
};

}  // namespace vesk
