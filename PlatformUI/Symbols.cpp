/*
 * Turns a symbol name into an icon through one table of theme icon names and bundled drawings.
 * icon() tries the theme names in order, then the drawing fallbackPath() names, and returns a null
 * icon when neither exists; tinted() renders that icon and repaints it in one colour. The table is
 * built on first use and not changed afterwards. Theme lookups are not cached here, so a call
 * after a theme change answers from the new theme.
 */
#include "PlatformUI/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>

// Stands outside every namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope; used inside vesk::Symbols it would not link. Its argument is the resource
// collection's name, not the C++ namespace. The explicit call matters when the resources are
// linked in from a static library, where nothing else may pull them in.
static void initSymbolResources() { Q_INIT_RESOURCE(Symbols); }

namespace vesk::Symbols {

namespace {

// One row of the table. Either half may be empty: without theme names the drawing is always used,
// and without a fallback the symbol is null on a theme that has none of the names.
struct Entry {
  QStringList themeNames;  // symbolic names first: themes draw them as monochrome glyphs
  QString fallback;        // our drawing in :/vesk/symbols, without ".svg"
};

// Keys are matched exactly, case and dots included. Several symbols may share a drawing, as
// "gauge" and "speedometer" do, so replacing one drawing can change more than one symbol. A key
// listed twice would keep only its later row. New rows need their most fitting theme name first,
// because icon() stops at the first one the theme has.
const QHash<QString, Entry>& table() {
  static const QHash<QString, Entry> entries{
      // Metrics
      {"cpu", {{"cpu-symbolic", "cpu", "computer-symbolic"}, "cpu"}},
      {"memorychip", {{"memory-symbolic", "media-memory-symbolic", "media-memory"}, "memorychip"}},
      {"internaldrive", {{"drive-harddisk-symbolic", "drive-harddisk"}, "internaldrive"}},
      {"network", {{"network-wired-symbolic", "network-wired", "network-workgroup"}, "network"}},
      {"thermometer.medium", {{"temperature-symbolic", "sensors-temperature-symbolic"}, "thermometer"}},
      {"flame.fill", {{"temperature-warm-symbolic"}, "flame"}},
      {"gauge", {{"speedometer-symbolic", "power-profile-balanced-symbolic"}, "gauge"}},
      {"speedometer", {{"speedometer-symbolic", "power-profile-balanced-symbolic"}, "gauge"}},
      {"bolt.fill", {{"battery-level-100-charging-symbolic"}, "bolt"}},
      {"bolt.circle.fill", {{"media-playback-start-symbolic"}, "bolt"}},
      // States
      {"exclamationmark.triangle", {{"dialog-warning-symbolic", "dialog-warning"}, "warning"}},
      {"exclamationmark.triangle.fill", {{"dialog-warning-symbolic", "dialog-warning"}, "warning"}},
      {"exclamationmark.octagon.fill", {{"dialog-error-symbolic", "dialog-error"}, "xmark"}},
      {"exclamationmark.circle", {{"dialog-error-symbolic", "dialog-error"}, "warning"}},
      {"exclamationmark.shield", {{"security-low-symbolic", "security-low"}, "warning"}},
      {"exclamationmark.arrow.circlepath", {{"view-refresh-symbolic", "view-refresh"}, "refresh"}},
      {"checkmark.shield", {{"security-high-symbolic", "security-high"}, "checkmark"}},
      {"info.circle", {{"dialog-information-symbolic", "dialog-information"}, "info"}},
      {"info.circle.fill", {{"dialog-information-symbolic", "dialog-information"}, "info"}},
      {"checkmark.circle", {{"emblem-ok-symbolic", "object-select-symbolic", "emblem-default"}, "checkmark"}},
      {"checkmark.circle.fill", {{"emblem-ok-symbolic", "object-select-symbolic", "emblem-default"}, "checkmark"}},
      {"xmark.circle", {{"window-close-symbolic", "window-close"}, "xmark"}},
      {"xmark.circle.fill", {{"window-close-symbolic", "window-close"}, "xmark"}},
      {"hand.raised.circle.fill", {{"dialog-question-symbolic", "dialog-question"}, "info"}},
      {"pause.circle", {{"media-playback-pause-symbolic", "media-playback-pause"}, {}}},
      {"moon.zzz", {{"weather-clear-night-symbolic", "weather-clear-night"}, "moon"}},
      {"hourglass", {{"content-loading-symbolic", "hourglass"}, "hourglass"}},
      {"clock", {{"alarm-symbolic", "appointment-soon-symbolic", "appointment-soon"}, "clock"}},
      {"clock.badge.exclamationmark", {{"appointment-missed-symbolic", "appointment-missed"}, "clock"}},
      {"creditcard", {{"wallet-open-symbolic", "wallet-open"}, "creditcard"}},
      {"doc.badge.clock", {{"document-open-recent-symbolic", "document-open-recent"}, "clock"}},
      {"hammer", {{"applications-engineering-symbolic", "applications-engineering"}, "gearshape"}},
      {"questionmark.app.dashed", {{"dialog-question-symbolic", "dialog-question"}, "info"}},
      // Actions and places
      {"arrow.down", {{"go-down-symbolic", "go-down"}, "arrow-down"}},
      {"arrow.up", {{"go-up-symbolic", "go-up"}, "arrow-up"}},
      {"arrow.down.circle", {{"folder-download-symbolic", "go-down"}, "arrow-down"}},
      {"arrow.down.circle.fill", {{"folder-download-symbolic", "go-down"}, "arrow-down"}},
      {"arrow.clockwise", {{"view-refresh-symbolic", "view-refresh"}, "refresh"}},
      {"arrow.counterclockwise", {{"edit-undo-symbolic", "edit-undo"}, "refresh"}},
      {"chevron.up", {{"pan-up-symbolic", "go-up"}, "arrow-up"}},
      {"chevron.down", {{"pan-down-symbolic", "go-down"}, "arrow-down"}},
      {"plus.circle", {{"list-add-symbolic", "list-add"}, "plus"}},
      {"pencil", {{"document-edit-symbolic", "document-edit"}, {}}},
      {"trash", {{"user-trash-symbolic", "user-trash"}, {}}},
      {"folder", {{"folder-symbolic", "folder"}, "folder"}},
      {"icloud", {{"folder-remote-symbolic", "folder-remote"}, "folder"}},
      {"globe", {{"web-browser-symbolic", "applications-internet"}, "network"}},
      {"lock.fill", {{"changes-prevent-symbolic", "system-lock-screen"}, {}}},
      {"line.3.horizontal", {{"open-menu-symbolic", "application-menu"}, {}}},
      {"chart.xyaxis.line", {{"utilities-system-monitor-symbolic", "utilities-system-monitor"}, "gauge"}},
      {"sparkles.rectangle.stack", {{"edit-clear-all-symbolic", "edit-clear"}, "sparkles"}},
      {"app.badge.checkmark", {{"system-software-install-symbolic", "system-software-install"}, {}}},
      {"cup.and.saucer.fill", {{"emblem-favorite-symbolic", "emblem-favorite"}, {}}},
      // App
      {"sparkle", {{}, "sparkles"}},  // the app's own mark: always our drawing
      {"sparkles", {{"starred-symbolic"}, "sparkles"}},
      {"gearshape", {{"emblem-system-symbolic", "preferences-system"}, "gearshape"}},
      {"terminal", {{"utilities-terminal-symbolic", "utilities-terminal"}, "terminal"}},
      {"menubar.rectangle", {{"preferences-desktop-display-symbolic", "preferences-desktop"}, {}}},
      {"person.crop.circle", {{"avatar-default-symbolic", "user-identity"}, {}}},
      {"person.crop.circle.badge.exclamationmark", {{"avatar-default-symbolic", "user-identity"}, "warning"}},
      {"bell.badge", {{"preferences-system-notifications-symbolic", "preferences-desktop-notification"}, {}}},
      {"switch.2", {{"preferences-other-symbolic", "preferences-other"}, "gearshape"}},
  };
  return entries;
}

}  // namespace

// value() returns a default Entry for an unknown name, so the list is empty and the table is not
// added to.
QStringList themeNames(const QString& name) { return table().value(name).themeNames; }

QString fallbackPath(const QString& name) {
  const QString fallback = table().value(name).fallback;
  // "thermometer.medium" gives ":/vesk/symbols/thermometer.svg", while "pencil" has no drawing and
  // gives an empty string. Without the empty check it would give ":/vesk/symbols/.svg", and icon()
  // would build an icon on a file name that stands for no drawing.
  return fallback.isEmpty() ? QString() : QStringLiteral(":/vesk/symbols/%1.svg").arg(fallback);
}

QIcon icon(const QString& name) {
  // Runs once, on the first call, and comes before any resource path is used. fallbackPath() only
  // builds a string and does not register anything.
  static const bool resources = (initSymbolResources(), true);
  (void)resources;
  // For "cpu" this asks for "cpu-symbolic", "cpu" and "computer-symbolic" in turn. Asking
  // hasThemeIcon() first lets a missing name fall through to the next one instead of ending the
  // search with an empty icon.
  for (const auto& themeName : themeNames(name))
    if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
  const QString path = fallbackPath(name);
  return path.isEmpty() ? QIcon() : QIcon(path);
}

// Works on the alpha of the rendered icon and discards its own colours, so it suits glyphs on a
// transparent ground; an icon that is opaque throughout would come out as a plain filled block.
QPixmap tinted(const QString& name, QSize logicalSize, qreal devicePixelRatio, const QColor& colour) {
  const QIcon source = icon(name);
  if (source.isNull()) return {};
  QPixmap pixmap = source.pixmap(logicalSize, devicePixelRatio);
  // An icon that is not null can still have no pixels to give, and a painter cannot be opened on a
  // null pixmap.
  if (pixmap.isNull()) return {};
  QPainter painter(&pixmap);
  // SourceIn keeps the fill only where the pixmap already has alpha and scales it by that alpha,
  // so smooth edges survive: a pixel at half opacity gets the colour at half its opacity.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // The painter works in logical units, so the area is the pixmap's size divided by its pixel
  // ratio: 32 x 32 pixels at ratio 2 are filled as 16 x 16. The size is taken from the pixmap and
  // not from logicalSize because an icon may render smaller than asked.
  painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), colour);
  return pixmap;
}

}  // namespace vesk::Symbols
