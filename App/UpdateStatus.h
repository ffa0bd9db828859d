#pragma once
#include <QObject>

#include "PlatformUI/Service.h"

namespace vesk {

// What the update checker decided about the running build.
enum class UpdateState { upToDate, available, required };

// The update checker as the shell sees it: its decision, which gates monitoring and colours
// the tray dot, and its check loop (the service's start and stop). Until the app has an update
// checker the controller holds none and the decision is "up to date".
class UpdateStatusSource : public QObject, public Service {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual UpdateState state() const = 0;

 signals:
  void stateChanged();
};

}  // namespace vesk
