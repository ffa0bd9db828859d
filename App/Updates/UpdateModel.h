#pragma once
#include <QObject>

#include <chrono>
#include <optional>
#include <string>

#include "Core/Updates/UpdateDecision.h"

namespace vesk {

// The update checker as the update views see it: the decision, the check and the installation
// with their progress and failures, and the two requests the views make. Views hold this, never
// the checker behind it. Main thread only.
class UpdateModel : public QObject {
  Q_OBJECT
 public:
  using Date = std::chrono::system_clock::time_point;

  using QObject::QObject;

  virtual const UpdateDecision& decision() const = 0;
  virtual bool isInstalling() const = 0;
  virtual const std::optional<std::string>& installError() const = 0;
  virtual bool isChecking() const = 0;
  virtual const std::optional<Date>& lastCheck() const = 0;
  virtual const std::optional<std::string>& checkError() const = 0;

  // Returns at once; the outcome arrives through changed().
  virtual void check() = 0;
  virtual void installUpdate() = 0;

 signals:
  // Any of the fields above changed.
  void changed();
};

}  // namespace vesk
