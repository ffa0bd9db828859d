/*
 * Stands in for the desktop's file manager on a test bus. The constructor exports the object and
 * claims the service name, and the slot then logs what callers ask to be shown.
 */
#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <vector>

namespace vesk::test {

// org.freedesktop.FileManager1 for tests: records every ShowItems call, and answers with an
// error instead while `fails` is set.
class FakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  struct Call {
    QStringList uris;
    QString startupId;
  };

  explicit FakeFileManager(QDBusConnection bus) : bus_(std::move(bus)) {
    // The object is exported before the name is claimed, so a client that sees the name finds the
    // object behind it.
    bus_.registerObject("/org/freedesktop/FileManager1", this, QDBusConnection::ExportAllSlots);
    registered = bus_.registerService("org.freedesktop.FileManager1");
  }

  bool registered = false;
  bool fails = false;
  std::vector<Call> calls;

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    // Recorded before the failure check, so refused calls are counted too.
    calls.push_back({uris, startupId});
    if (fails) sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show that"));
  }

 private:
  QDBusConnection bus_;
};

}  // namespace vesk::test
