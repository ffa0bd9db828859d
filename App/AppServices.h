#pragma once
#include "App/AppController.h"

namespace vesk {

class Service;

// The services the controller runs, by the part each plays in the app, and the one place that
// says in which order they start, how each meets the update gate and in which order they stop.
struct AppServices {
  Service& sessionTracking;  // the agents' upkeep: hook entries, the sessions widget, Claude limits
  Service& updateChecker;    // the update gate's source
  Service& systemMonitor;
  Service& diskHistory;
  Service& connectionWatchdog;
  Service& websiteMonitor;
  Service& cloudSession;
  Service& settingsSync;
  Service& usageLoop;

  // Registers every service with its gate rule, in the order they start, and sets the order
  // they stop in: the pending sessions-widget reload is cancelled first, then the settings sync,
  // the update checker, the connection watchdog, the website monitor, the system monitor, the
  // disk history and the usage loop stop, and the cloud session last.
  void registerWith(AppController& controller) const;
};

}  // namespace vesk
