#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace vesk {

// The widget host's end of the app's reload signals (Platform/WidgetReload): calls `reload`
// with the kind each signal names. Without a session bus nothing arrives.
class WidgetReloadListener : public QObject {
  Q_OBJECT
 public:
  WidgetReloadListener(QDBusConnection bus, std::function<void(const std::string& kind)> reload,
                       QObject* parent = nullptr);
  // Whether the subscription is in place.
  bool isListening() const { return listening_; }

 private slots:
  void received(const QString& kind);

 private:
  QDBusConnection bus_;
  std::function<void(const std::string&)> reload_;
  bool listening_ = false;
};

}  // namespace vesk
