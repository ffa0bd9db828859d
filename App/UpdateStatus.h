#pragma once
#include <QObject>

namespace vesk {

// What the update checker decided about the running build.
enum class UpdateState { upToDate, available, required };

// The update checker as the shell sees it: its decision, which gates monitoring and colours
// the tray dot, and its check loop. Until the app has an update checker the controller holds
// none and the decision is "up to date".
class UpdateStatusSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual UpdateState state() const = 0;
  virtual void start() = 0;
  virtual void stop() = 0;

 signals:
  void stateChanged();
};

}  // namespace vesk
