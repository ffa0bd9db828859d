#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace vesk {

// One app per session: the first process owns the bus name "app.halvendrik.Vesk"; a later
// `vesk <url>` hands its URLs to that one over D-Bus and exits. Without a session bus every
// process runs alone.
//
//   SingleInstance instance;
//   if (instance.start(urls) == SingleInstance::Role::Forwarded) return 0;
//   QObject::connect(&instance, &SingleInstance::urlsReceived, …);
class SingleInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "app.halvendrik.Vesk.Application")
 public:
  enum class Role {
    Primary,     // this process owns the name and receives other launches' URLs
    Forwarded,   // another process owns it and took the URLs: exit now
    Alone,       // no session bus: run without the rule
    NoAnswer,    // another process owns the name but did not answer: it is stuck; exit with an error
  };
  static constexpr const char* kServiceName = "app.halvendrik.Vesk";
  static constexpr const char* kObjectPath = "/app/halvendrik/Vesk/Application";
  static constexpr const char* kInterface = "app.halvendrik.Vesk.Application";
  // Bounds on what a peer may hand over; more is dropped with a log line.
  static constexpr int kMaxUrls = 64;
  static constexpr int kMaxUrlLength = 16 * 1024;

  explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QString serviceName = QString::fromLatin1(kServiceName), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Claims the name or hands `urls` to its owner (an empty list just wakes it).
  Role start(const QStringList& urls);
  // The links among a launch's arguments (QApplication::arguments(), program first): every
  // later argument that starts with a URL scheme; anything else is left out.
  static QStringList launchUrls(const QStringList& arguments);

  Role role() const { return role_; }

 public slots:
  // The method other launches call.
  Q_SCRIPTABLE void Open(const QStringList& urls);

 signals:
  // In the primary: URLs from another launch (possibly none: it was started again bare).
  void urlsReceived(const QStringList& urls);

 private:
  bool forward(const QStringList& urls);
  QDBusConnection bus_;
  QString serviceName_;
  Role role_ = Role::Alone;
  bool registered_ = false;
};

}  // namespace vesk
