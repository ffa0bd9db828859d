#pragma once
#include <QObject>

#include <chrono>
#include <optional>
#include <string>

#include "Core/Updates/UpdateDecision.h"

namespace vesk {

// The update checker as the About tab sees it. Until the app checks for updates, an idle
// checker answers: up to date, never checked, nothing running. Main thread only.
class UpdateCheckModel : public QObject {
  Q_OBJECT
 public:
  using Date = std::chrono::system_clock::time_point;

  using QObject::QObject;

  virtual UpdateDecision::Kind decision() const { return UpdateDecision::Kind::upToDate; }
  // The offered version while the decision is available or required.
  virtual std::string offeredVersion() const { return {}; }
  virtual bool isChecking() const { return false; }
  virtual std::optional<Date> lastCheck() const { return std::nullopt; }
  virtual std::optional<std::string> checkError() const { return std::nullopt; }
  // Returns at once while a check runs.
  virtual void check() {}

 signals:
  void changed();
};

}  // namespace vesk
