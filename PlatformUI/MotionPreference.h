#pragma once
#include <QObject>

namespace vesk {

// Whether the desktop asks apps to hold still. Where the desktop does not say
// (isAvailable() false) apps animate. Lives on the main thread.
class MotionPreference : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool isAvailable() const = 0;
  virtual bool reducesMotion() const = 0;

 signals:
  // reducesMotion() changed.
  void changed();
};

}  // namespace vesk
