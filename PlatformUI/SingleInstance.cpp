/*
 * Decides at launch whether this process serves the session or passes its links to the one that
 * does. start() exports the object, then claims the bus name; if the name is taken, forward()
 * calls Open on the owner. In the owner that call arrives at Open(), which bounds the list and
 * emits it as a signal.
 */
#include "PlatformUI/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

#include "Platform/Log.h"

namespace vesk {

namespace {
const Log& log() {
  static const Log instance("app");
  return instance;
}
// Applies to each try, so two unanswered calls can hold start() for about 10 seconds.
constexpr int kForwardTimeoutMs = 5000;
}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QString serviceName, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), serviceName_(std::move(serviceName)) {}

SingleInstance::~SingleInstance() {
  if (role_ != Role::Primary || !bus_.isConnected()) return;
  // The name goes before the object, the reverse of start(), so nobody finds the name without its
  // method.
  bus_.unregisterService(serviceName_);
  bus_.unregisterObject(kObjectPath);
}

SingleInstance::Role SingleInstance::start(const QStringList& urls) {
  if (!bus_.isConnected() || !bus_.interface()) return role_ = Role::Alone;
  // The object goes up before the name, so whoever finds the name finds the method.
  if (!registered_) registered_ = bus_.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
  // Two tries: the owner may quit between our claim and our call.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Without queueing, a taken name is reported at once instead of being granted later, and no
    // other process can replace the owner.
    auto reply = bus_.interface()->registerService(serviceName_, QDBusConnectionInterface::DontQueueService,
                                                   QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
      if (!urls.isEmpty()) emit urlsReceived(urls);
      return role_ = Role::Primary;
    }
    if (!reply.isValid()) {
      log().error("Could not claim the app's bus name: " + reply.error().message().toStdString());
      return role_ = Role::Alone;
    }
    if (forward(urls)) return role_ = Role::Forwarded;
  }
  return role_ = Role::NoAnswer;
}

bool SingleInstance::forward(const QStringList& urls) {
  auto call = QDBusMessage::createMethodCall(serviceName_, kObjectPath, kInterface, QStringLiteral("Open"));
  call << urls;
  // BlockWithGui keeps this thread's events flowing while we wait.
  const auto reply = bus_.call(call, QDBus::BlockWithGui, kForwardTimeoutMs);
  // The reply's arrival is what counts; an error or a timeout returns false and lets start() claim
  // the name again.
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  log().error("The running Vesk did not take the link: " + reply.errorMessage().toStdString());
  return false;
}

QStringList SingleInstance::launchUrls(const QStringList& arguments) {
  QStringList urls;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QUrl url(arguments[i], QUrl::StrictMode);
    // A one-letter scheme is refused, so "c:/x" is not taken for a link, while "vesk:x" is.
    if (url.isValid() && url.scheme().size() > 1 && !url.isRelative()) urls << arguments[i];
  }
  return urls;
}

void SingleInstance::Open(const QStringList& urls) {
  QStringList accepted;
  // A link that is too long uses up no place: of 70 short links the first 64 are kept and 6
  // dropped.
  for (const auto& url : urls)
    if (accepted.size() < kMaxUrls && url.size() <= kMaxUrlLength) accepted << url;
  if (accepted.size() < urls.size())
    log().error("Dropped " + std::to_string(urls.size() - accepted.size()) +
                " links handed over by another launch: too many or too long");
  emit urlsReceived(accepted);
}

}  // namespace vesk
