// Runs the real `vesk` in a throw-away X desktop with a tray host, clicks its main item and
// checks the screenshots: tray icons drawn, and the overview popup shown. Skips without
// Xvfb, trayer, xdotool and ImageMagick.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>

#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

bool have(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

// Takes the first number from 140 up that has no X socket file: with X140 and X141 present the
// result is ":142".
QString freeDisplay() {
  for (int n = 140;; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return QStringLiteral(":%1").arg(n);
}

// Owns the X server and the tray host for one test. Programs meant for this desktop must be
// started with environment(), or they would go to the display of the calling session.
class Desktop {
 public:
  Desktop() : display_(freeDisplay()) {
    xvfb_.start(QStringLiteral("Xvfb"), {display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    // xdpyinfo succeeds only once the server accepts connections, and trayer can't start before
    // that. After 100 failed tries the constructor carries on regardless.
    for (int i = 0; i < 100 && run({"xdpyinfo"}) != 0; ++i) QThread::msleep(100);
    trayer_.setProcessEnvironment(environment());
    trayer_.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                             "28", "--transparent", "false", "--tint", "0x303030", "--SetDockType", "true"});
    // Time for trayer to settle before the first screenshot is taken as the baseline.
    QThread::msleep(1000);
  }
  ~Desktop() {
    // The tray host goes first because it is a client of the X server. Each process gets three
    // seconds to end by itself before it is killed; the second wait collects a killed one.
    for (QProcess* p : {&trayer_, &xvfb_}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
      p->waitForFinished(3000);
    }
  }

  QProcessEnvironment environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    // Replaces an inherited "offscreen", with which Qt programs would draw nothing on this
    // display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
  }

  // Returns the exit code, or -1 if the command can't start, crashes or runs past ten seconds.
  // Output is written only if the command finished. The list must not be empty, as its first entry
  // is the program.
  int run(const QStringList& command, QString* output = nullptr) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(command.front(), command.mid(1));
    if (!p.waitForFinished(10000)) return -1;
    if (output) *output = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  // The picture stays on disk for looking into a failure. The image is null if the file can't be
  // loaded.
  QImage screenshot(const fs::path& file) const {
    run({"import", "-window", "root", QString::fromStdString(file.string())});
    return QImage(QString::fromStdString(file.string()));
  }

 private:
  QString display_;
  QProcess xvfb_;
  QProcess trayer_;
};

// Pixels of the tray strip (the top right) that changed between two screenshots.
int changedTrayPixels(const QImage& before, const QImage& after) {
  int changed = 0;
  // The strip matches trayer's 28-pixel height and right alignment: 28 rows of 500 columns, 14,000
  // pixels. Both images must have the same size and be at least 500 pixels wide.
  for (int y = 0; y < 28; ++y)
    for (int x = before.width() - 500; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
  return changed;
}

TEST(TrayScreenshotTest, ShowsTheTrayItemsAndOpensTheOverviewOnClick) {
  for (const char* program : {"Xvfb", "trayer", "xdotool", "import", "xdpyinfo"})
    if (!have(program)) GTEST_SKIP() << program << " is not installed";
  const fs::path vesk = fs::path(VESK_BINARY_DIR) / "vesk";
  if (!fs::exists(vesk)) GTEST_SKIP() << "no vesk program at " << vesk;
  test::qtApp();
  test::TempHome home;
  test::writeText(home.root() / "config/app.halvendrik.Vesk/defaults.json",
                  R"({"enabledSystemMetrics":["cpu","gpu","memory","disk","network","temperature"]})");
  const fs::path shots = fs::path(::testing::TempDir()) / "vesk-tray";
  fs::create_directories(shots);

  // Declared before the app's process, so it is destroyed after it and the display outlasts the
  // program.
  Desktop desktop;
  const QImage empty = desktop.screenshot(shots / "empty.png");
  ASSERT_FALSE(empty.isNull());

  QProcess app;
  auto env = desktop.environment();
  // In an AddressSanitizer build, leaks reported at exit would change the exit code, which is
  // expected to be 0 below.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(QString::fromStdString(vesk.string()), {});
  ASSERT_TRUE(app.waitForStarted(5000));
  QThread::msleep(6000);
  const QImage withItems = desktop.screenshot(shots / "items.png");
  // 400 is just under 3% of the strip, so a few stray pixels don't pass for icons.
  EXPECT_GT(changedTrayPixels(empty, withItems), 400) << "no tray icons drawn; see " << shots;

  // The main item is the first one created; find the tray icon windows of vesk and click each
  // until the overview appears.
  QString windows;
  desktop.run({"xdotool", "search", "--pid", QString::number(app.processId())}, &windows);
  bool opened = false;
  for (const QString& window : windows.split('\n', Qt::SkipEmptyParts)) {
    QString geometry;
    desktop.run({"xdotool", "getwindowgeometry", "--shell", window}, &geometry);
    // Keeps windows near the top edge, where the tray is. This is a text match, so Y=1 also admits
    // Y=12, while Y=40 is skipped.
    if (!geometry.contains(QStringLiteral("Y=0")) && !geometry.contains(QStringLiteral("Y=1"))) continue;
    // The position is relative to the window's own corner, so the click lands on the icon wherever
    // trayer put it.
    desktop.run({"xdotool", "mousemove", "--window", window, "8", "8", "click", "1"});
    QThread::msleep(1500);
    QString found;
    // The pattern is anchored, so only a visible window titled exactly "Vesk" counts.
    if (desktop.run({"xdotool", "search", "--onlyvisible", "--name", "^Vesk$"}, &found) == 0 && !found.trimmed().isEmpty()) {
      opened = true;
      break;
    }
    // Sent so that a popup opened by another item doesn't stay up during the next click.
    desktop.run({"xdotool", "key", "Escape"});
  }
  // Taken whether or not the overview opened, so a failure leaves a picture too.
  const QImage withPopover = desktop.screenshot(shots / "popover.png");
  EXPECT_TRUE(opened) << "no overview window after clicking the tray items; see " << shots;

  app.terminate();  // SIGTERM: the app stops in order and exits
  EXPECT_TRUE(app.waitForFinished(10000));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
}

}  // namespace
}  // namespace vesk
