#pragma once
// A throw-away X server with a tray host, for tests that show the real tray in their own
// process. Header-only because the support library has no Qt. Start it before the test's
// QApplication exists: it points the application at its display.
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>

#include "tests/support/HangGuard.h"

namespace vesk::test {

// The first of `programs` that is not installed; empty when all are.
inline std::string missingProgram(std::initializer_list<const char*> programs) {
  for (const char* program : programs)
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) return program;
  return {};
}

// Keeps a test's clicks single: two clicks within the desktop's double-click time make a double
// click, which the items leave alone, so the rest of that time after the last click passes first.
class SingleClicks {
 public:
  // Runs `press` (one click) once the double-click time since the last one has passed.
  void click(const std::function<void()>& press) {
    const qint64 apart = QApplication::doubleClickInterval() + 100;
    if (last_.isValid() && last_.elapsed() < apart) QThread::msleep(static_cast<unsigned long>(apart - last_.elapsed()));
    press();
    last_.start();
  }

 private:
  QElapsedTimer last_;
};

// Xvfb with `trayer` along the top right, in `tint` (0xRRGGBB). Xvfb picks a free display number
// itself (-displayfd), so tests that start their own servers at the same time never share one,
// and with it the tray selection.
class XDesktop {
 public:
  explicit XDesktop(const QString& tint = QStringLiteral("0x303030")) {
    xvfb_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    QByteArray number;
    const int limit = static_cast<int>(std::chrono::milliseconds(kHangGuard).count());
    while (!number.contains('\n') && xvfb_.waitForReadyRead(limit)) number += xvfb_.readAllStandardOutput();
    if (number.trimmed().isEmpty()) return;
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", display_.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    trayer_.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                             "28", "--transparent", "false", "--tint", tint, "--SetDockType", "true"});
    trayer_.waitForStarted(limit);
  }
  ~XDesktop() {
    stop(trayer_);
    stop(xvfb_);
  }
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool isRunning() const { return !display_.isEmpty() && trayer_.state() == QProcess::Running; }

  // Clicks at `at` on the screen, never as the second half of a double click.
  void click(QPoint at) {
    clicks_.click([&] {
      QProcess::execute(QStringLiteral("xdotool"),
                        {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    });
  }

  // The screen as the X server shows it, also saved to `file`.
  static QImage screenshot(const QString& file) {
    QProcess::execute(QStringLiteral("import"), {"-window", "root", file});
    return QImage(file);
  }

 private:
  static void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) process.kill();
    process.waitForFinished(3000);
  }

  QString display_;
  QProcess xvfb_;
  QProcess trayer_;
  SingleClicks clicks_;
};

}  // namespace vesk::test
