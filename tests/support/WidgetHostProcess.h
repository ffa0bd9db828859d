#pragma once
// Qt helper, header-only like QtTestApp.h: only Qt test sources may include it.
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <optional>

#include "Platform/WidgetReload.h"
#include "tests/support/QtTestApp.h"

namespace vesk::test {

// A widget host (vesk-widgets, or any program at `executable`) started as the desktop starts it,
// offscreen, in a process group of its own. Either on the session bus at `busAddress`, or as
// another user in a session of that user's own (dbus-run-session) with `home` as home and every
// XDG folder.
class WidgetHostProcess {
 public:
  WidgetHostProcess(const std::filesystem::path& executable, const QString& busAddress) {
    auto environment = baseEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    start(QString::fromStdString(executable.string()), {}, environment, std::nullopt);
  }
  WidgetHostProcess(const std::filesystem::path& executable, uid_t user, const std::filesystem::path& home) {
    auto environment = baseEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString root = QString::fromStdString(home.string());
    environment.insert(QStringLiteral("HOME"), root);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
      environment.insert(QString::fromLatin1(name), root + QLatin1Char('/') + QString::fromLatin1(name));
    start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), QString::fromStdString(executable.string())},
          environment, user);
  }
  ~WidgetHostProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(-pid(), SIGKILL);
    process_.waitForFinished(10000);
  }
  WidgetHostProcess(const WidgetHostProcess&) = delete;
  WidgetHostProcess& operator=(const WidgetHostProcess&) = delete;

  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
  bool running() const { return process_.state() == QProcess::Running; }
  // Waits until the host owns its well-known name on `bus`.
  bool ownsItsName(QDBusConnection bus) {
    const QString name = QString::fromLatin1(WidgetReload::kHostServiceName);
    return waitUntil(
        [&] { return running() && bus.interface()->servicePid(name).value() == static_cast<uint>(pid()); },
        std::chrono::minutes(1));
  }
  // Waits for the host to end; whether it quit by itself rather than dying of a signal.
  std::optional<bool> ended() {
    if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; }, std::chrono::minutes(1)))
      return std::nullopt;
    return process_.exitStatus() == QProcess::NormalExit;
  }

 private:
  static QProcessEnvironment baseEnvironment() {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
  }
  void start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
             std::optional<uid_t> user) {
    process_.setProcessEnvironment(environment);
    process_.setChildProcessModifier([user] {
      ::setpgid(0, 0);
      if (user && (::setgroups(0, nullptr) != 0 || ::setresgid(*user, *user, *user) != 0 ||
                   ::setresuid(*user, *user, *user) != 0))
        ::_exit(127);
    });
    process_.start(program, arguments);
  }

  QProcess process_;
};

}  // namespace vesk::test
