#pragma once
#include <QObject>

#include <memory>

#include "App/System/MonitorServices.h"
#include "App/System/SystemSampler.h"
#include "Platform/SerialQueue.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk {

// Runs the sampler on its own serial queue and hands readings back to the main thread.
class QueuedSampler final : public SamplingService {
 public:
  explicit QueuedSampler(std::unique_ptr<SystemSampler> sampler);
  void sample(SampleRequest request, std::function<void(SystemReading)> done) override;

 private:
  std::shared_ptr<SystemSampler> sampler_;
  SerialQueue queue_{"app.halvendrik.Vesk.system-sampler"};  // destroyed (joined) first
};

// Screens count as asleep while the desktop's screen saver is active
// (org.freedesktop.ScreenSaver or org.gnome.ScreenSaver ActiveChanged) or while logind
// prepares the machine for sleep. With neither service the screens stay awake.
class DBusScreenWatcher final : public QObject, public ScreenWatcher {
  Q_OBJECT
 public:
  void start(std::function<void()> didSleep, std::function<void()> didWake) override;
  void stop() override;

 private slots:
  void screenSaverChanged(bool active);
  void prepareForSleep(bool sleeping);

 private:
  void update();
  std::function<void()> didSleep_, didWake_;
  bool screenSaverActive_ = false, systemSleeping_ = false, asleep_ = false, started_ = false;
};

// The link state from NetworkManager: usable from "connected (site)" up. Without
// NetworkManager the link counts as up.
class NetworkManagerLinkWatcher final : public QObject, public LinkWatcher {
  Q_OBJECT
 public:
  void start(std::function<void(bool)> changed) override;
  void stop() override;
  // NetworkManager's NMState number to a usable path; 0 (unknown) counts as usable.
  static bool isUsable(unsigned state);

 private slots:
  void stateChanged(unsigned state);

 private:
  std::function<void(bool)> changed_;
  bool started_ = false;
};

// Reads the hardware facts off the main thread.
class PoolHardwareLoader final : public HardwareLoader {
 public:
  void load(std::function<void(HardwareInfo)> done) override;

 private:
  BackgroundWork work_{"app.halvendrik.Vesk.hardware"};
};

}  // namespace vesk
