#pragma once
#include <QObject>

#include "Core/Updates/UpdateDecision.h"
#include "PlatformUI/Service.h"

namespace vesk {

// The update checker as the shell sees it: its decision, which gates monitoring and colours
// the tray dot, and its check loop (the service's start and stop).
class UpdateStatusSource : public QObject, public Service {
  Q_OBJECT
 public:
  using QObject::QObject;
  // What the checker decided about the running build.
  virtual UpdateDecision::Kind state() const = 0;

 signals:
  void stateChanged();
};

}  // namespace vesk
