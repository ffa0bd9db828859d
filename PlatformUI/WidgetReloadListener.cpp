#include "PlatformUI/WidgetReloadListener.h"

#include "Platform/WidgetReload.h"

namespace vesk {

namespace {
// Kinds are short names; anything longer is not one and is not passed on.
constexpr int kMaxKindLength = 64;
}  // namespace

WidgetReloadListener::WidgetReloadListener(QDBusConnection bus, std::function<void(const std::string&)> reload,
                                           QObject* parent)
    : QObject(parent), bus_(std::move(bus)), reload_(std::move(reload)) {
  if (!bus_.isConnected()) return;
  listening_ = bus_.connect(QString(), QString::fromLatin1(WidgetReload::kObjectPath),
                            QString::fromLatin1(WidgetReload::kInterface), QString::fromLatin1(WidgetReload::kMember),
                            this, SLOT(received(QString)));
}

void WidgetReloadListener::received(const QString& kind) {
  if (kind.size() > kMaxKindLength || !reload_) return;
  reload_(kind.toStdString());
}

}  // namespace vesk
