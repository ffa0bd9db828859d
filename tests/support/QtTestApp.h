#pragma once
// Qt helpers for tests of the Qt layers. Header-only on purpose: the test support library is
// linked into the Qt-free test programs too, so only Qt test sources may include this.
#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/HangGuard.h"

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vesk::test {

// The QApplication of the test program, created on first use (offscreen unless the
// environment names a platform). It lives until the process ends.
inline QApplication& qtApp() {
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vesk-tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs the event loop until `done` holds or `timeout` of real time passes. For waiting on
// I/O (D-Bus round trips, file events); timing rules are tested with a ManualScheduler. The
// timeout is only a hang guard: the wait ends with the event.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kHangGuard) {
  qtApp();
  QDeadlineTimer deadline(timeout);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// One time limit for all the waits of a test that waits for many events in turn: each wait gets
// what is left, so the guard fires before CTest's limit however the time was spent before.
class WaitBudget {
 public:
  explicit WaitBudget(std::chrono::seconds total) : total_(total), deadline_(total) {}
  bool waitUntil(const std::function<bool()>& done) const {
    return test::waitUntil(done, std::chrono::milliseconds(deadline_.remainingTime()));
  }
  std::chrono::seconds total() const { return total_; }

 private:
  std::chrono::seconds total_;
  QDeadlineTimer deadline_;
};

// Runs the event loop until every task posted to the main thread so far, from any thread, has
// run: a marker queued behind them comes back.
inline bool processPostedEvents(std::chrono::milliseconds timeout = kHangGuard) {
  auto reached = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(&qtApp(), [reached] { *reached = true; }, Qt::QueuedConnection);
  return waitUntil([&] { return *reached; }, timeout);
}

// Waits until the background tasks that hold a copy of `shared` have let go of it, then runs
// what they posted. A task drops what it captured only once it has returned and posted its
// result, so this is how a test knows that work it cannot see has ended. `holders`: the owners
// that stay (the test's own pointer among them).
template <class T>
bool waitForTasksHolding(const std::shared_ptr<T>& shared, long holders,
                         std::chrono::milliseconds timeout = kHangGuard) {
  return waitUntil([&] { return shared.use_count() <= holders; }, timeout) && processPostedEvents(timeout);
}

// Processes the events pending now (lets queued calls run). Waiting for something to happen,
// or for it not to, is waitUntil's or processPostedEvents' job: never a stretch of time.
inline void processEvents() {
  qtApp();
  QCoreApplication::processEvents();
}

// The text an X11 key press carries: a control character under Ctrl (Ctrl+W is "\x17"), the
// control characters of Escape, Return and Tab, a letter or digit itself; else none.
inline QString keyText(int key, Qt::KeyboardModifiers modifiers) {
  if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
    return QString(QChar(key - Qt::Key_A + 1));
  switch (key) {
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Tab: return QStringLiteral("\t");
    default: break;
  }
  if (modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return {};
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    return QString(QChar((modifiers & Qt::ShiftModifier) ? key : key - Qt::Key_A + 'a'));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar(key));
  return {};
}

}  // namespace vesk::test

// QtGui's shortcut step of a key press, which QtTest's key clicks take too (declared as QtTest
// declares it): the focused widget may claim the key (ShortcutOverride); otherwise a shortcut
// of the active window whose keys match takes it, and the press goes no further.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

namespace vesk::test {

// A key pressed and released while `window` is the active window, as the application delivers
// the keyboard: first the shortcuts, then the focused widget (the window when none has the
// focus), and a key that widget leaves alone goes on to its parents. The events carry the text
// the key types.
inline void pressKey(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QPointer<QWidget> target = window.focusWidget() ? window.focusWidget() : &window;
  const QString text = keyText(key, modifiers);
  if (!qt_sendShortcutOverrideEvent(target, 0, key, modifiers, text)) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    if (target) QApplication::sendEvent(target, &press);
  }
  // The press may have replaced the widget (a view redrawn by the button it pressed).
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  if (target) QApplication::sendEvent(target, &release);
}

// A session bus of the test's own: a dbus-daemon that lives as long as the object, so tests
// that own bus names do not meet each other when CTest runs them in parallel.
class PrivateBus {
 public:
  PrivateBus() {
    qtApp();
    // No service directories: nothing installed on the machine gets activated on this bus.
    config_.open();
    config_.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>)");
    config_.flush();
    daemon_.setProgram("dbus-daemon");
    daemon_.setArguments({"--config-file=" + config_.fileName(), "--nofork", "--print-address"});
    daemon_.start();
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
      throw std::runtime_error("dbus-daemon did not start");
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    name_ = QStringLiteral("vesk-test-bus-%1").arg(++counter());
  }
  ~PrivateBus() {
    for (const auto& name : connectionNames_) QDBusConnection::disconnectFromBus(name);
    if (saved_) {
      if (saved_->has_value()) setenv("DBUS_SESSION_BUS_ADDRESS", (*saved_)->c_str(), 1);
      else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) daemon_.kill();
    daemon_.waitForFinished(3000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const QString& address() const { return address_; }

  // A new connection to this bus (each is a separate peer with its own unique name).
  QDBusConnection connect() {
    const QString name = name_ + QStringLiteral("-%1").arg(connectionNames_.size());
    connectionNames_.push_back(name);
    return QDBusConnection::connectToBus(address_, name);
  }

  // Points DBUS_SESSION_BUS_ADDRESS at this bus until the object goes (for code that opens
  // the session bus itself).
  void exportAsSessionBus() {
    if (!saved_) {
      const char* current = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      saved_ = current ? std::optional<std::string>(current) : std::nullopt;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
  }

 private:
  static int& counter() {
    static int value = 0;
    return value;
  }
  QTemporaryFile config_;
  QProcess daemon_;
  QString address_;
  QString name_;
  std::vector<QString> connectionNames_;
  std::optional<std::optional<std::string>> saved_;
};

}  // namespace vesk::test
