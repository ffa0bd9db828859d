/*
 * Checks symbol lookup in two icon environments. With no theme reachable, the listed names must
 * resolve to built-in drawings that leave visible pixels. With a small theme written to a
 * temporary home, the theme's icon must win where it has one, and the built-in drawing must still
 * answer where it has none. Qt's theme path and name are process-wide, so a test that changes them
 * puts the old values back before it ends.
 */
#include "PlatformUI/Symbols.h"

#include <gtest/gtest.h>

#include <QImage>

#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

// No icon theme at all: only our own drawings can answer.
struct NoTheme {
  // Both initializers read Qt's settings before the constructor body overwrites them, so the
  // destructor can restore them even when an ASSERT leaves the test early.
  QStringList paths = QIcon::themeSearchPaths();
  QString name = QIcon::themeName();
  NoTheme() {
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName("none");
  }
  ~NoTheme() {
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(name);
  }
};

bool hasInk(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

}  // namespace

TEST(Symbols, EveryOwnDrawingLoadsAndDraws) {
  test::qtApp();
  NoTheme noTheme;
  for (const char* name : {"cpu", "memorychip", "internaldrive", "network", "thermometer.medium", "gauge", "bolt.fill",
                           "exclamationmark.triangle.fill", "checkmark.circle.fill", "xmark.circle.fill", "arrow.down",
                           "arrow.up", "sparkles", "sparkle", "clock", "gearshape", "terminal", "flame.fill", "folder",
                           "hourglass", "arrow.clockwise", "info.circle", "creditcard", "clock.badge.exclamationmark",
                           "arrow.counterclockwise", "plus.circle", "moon.zzz"}) {
    // Asked before the icon is built, so a name without a drawing is reported apart from a drawing
    // that fails to load.
    ASSERT_FALSE(Symbols::fallbackPath(name).isEmpty()) << name;
    const QIcon icon = symbol(name);
    ASSERT_FALSE(icon.isNull()) << name;
    EXPECT_TRUE(hasInk(icon.pixmap(QSize(16, 16), 2.0))) << name;
  }
}

TEST(Symbols, UnknownSymbolsAreNullAndThemeIconsWin) {
  test::qtApp();
  EXPECT_TRUE(symbol("no.such.symbol").isNull());
  EXPECT_TRUE(Symbols::tinted("no.such.symbol", {16, 16}, 1.0, Qt::red).isNull());

  test::TempHome home;
  const auto theme = home.root() / "icons" / "fake";
  test::writeText(theme / "index.theme", "[Icon Theme]\nName=Fake\nDirectories=scalable\n\n[scalable]\nSize=16\nType=Scalable\nMinSize=8\nMaxSize=512\n");
  test::writeText(theme / "scalable" / "utilities-terminal.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\"/></svg>");
  const QStringList savedPaths = QIcon::themeSearchPaths();
  const QString savedName = QIcon::themeName();
  QIcon::setThemeSearchPaths({QString::fromStdString((home.root() / "icons").string())});
  QIcon::setThemeName("fake");
  EXPECT_EQ(symbol("terminal").name(), "utilities-terminal");
  EXPECT_TRUE(symbol("cpu").name().isEmpty());  // not in this theme: our drawing
  EXPECT_FALSE(symbol("cpu").isNull());
  // Reached even after a failed check above, because EXPECT, unlike ASSERT, does not return from
  // the test.
  QIcon::setThemeSearchPaths(savedPaths);
  QIcon::setThemeName(savedName);
}

TEST(Symbols, TintedTakesTheColourAndKeepsTheShape) {
  test::qtApp();
  NoTheme noTheme;
  const QPixmap pixmap = Symbols::tinted("checkmark.circle.fill", {16, 16}, 2.0, QColor(0, 200, 0));
  ASSERT_FALSE(pixmap.isNull());
  EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
  const QImage image = pixmap.toImage();
  // Image coordinates count device pixels: at ratio 2.0 the 16 by 16 symbol fills 32 by 32 of
  // them, so (16, 6) is the point (8, 3) of the drawing.
  EXPECT_EQ(image.pixelColor(16, 6), QColor(0, 200, 0));  // the disc
  EXPECT_EQ(qAlpha(image.pixel(15, 19)), 0);               // the check cut out of it
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);                 // outside
}
