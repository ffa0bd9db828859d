#pragma once
#include <QDBusConnection>

#include <memory>

#include "PlatformUI/SignalBus.h"

namespace vesk {

// Signals on one QtDBus connection that lives as long as the app, so a signal costs no connect
// and no authentication and never blocks the main thread.
class SessionSignalBus final : public SignalBus {
 public:
  explicit SessionSignalBus(QDBusConnection bus);
  // The app's session bus connection.
  static std::shared_ptr<SessionSignalBus> forThisMachine();

  bool isAvailable() const override { return bus_.isConnected(); }
  bool emitSignal(const std::string& objectPath, const std::string& interface, const std::string& member,
                  const std::optional<std::string>& argument) override;

 private:
  QDBusConnection bus_;
};

}  // namespace vesk
