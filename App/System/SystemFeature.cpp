/*
 * Wires the monitoring objects together and passes them to the tray and the settings. The
 * constructor builds the monitor, its link adapter, the probe and the watchdog, each resting on
 * those before it. showTrayItems later adds the detail source and the items, and the settings
 * functions return content bound to the same monitor and watchdog. No function here calls the
 * monitor's start(); the caller reaches it through monitor().
 */
#include "App/System/SystemFeature.h"

#include "App/AppEnvironment.h"
#include "App/FailureNotice.h"
#include "App/Settings/SettingsTabs.h"
#include "App/System/ConnectionWatchdog.h"
#include "App/System/Detail/MetricDetailView.h"
#include "App/System/Detail/SystemMonitorDetailSource.h"
#include "App/System/NetworkProbe.h"
#include "App/System/SpeedTest.h"
#include "App/System/SystemMonitor.h"
#include "App/System/SystemMonitorLink.h"
#include "App/System/SystemStatusItems.h"
#include "Platform/DiskLabelLinks.h"
#include "Platform/OSReleaseFile.h"
#include "PlatformUI/DesktopStatusItems.h"

namespace vesk {

// Members initialise in the order the class declares them, which this list relies on: link_
// dereferences monitor_, and watchdog_ dereferences link_ and probe_. The environment is kept by
// reference and read again in showTrayItems, so it must outlive this object.
SystemFeature::SystemFeature(const AppEnvironment& environment)
    : environment_(environment),
      monitor_(std::make_unique<SystemMonitor>(environment.defaults,
                                               SystemMonitor::Dependencies::forThisMachine(environment.scheduler))),
      link_(std::make_unique<SystemMonitorLink>(*monitor_)),
      probe_(std::make_shared<NetworkProbe>(NetworkProbe::Dependencies::forThisMachine(environment.defaults,
                                                                                      environment.clock))),
      watchdog_(std::make_unique<ConnectionWatchdog>(
          *link_, environment.defaults,
          ConnectionWatchdog::Dependencies::forThisMachine(environment.scheduler, *probe_, environment.notifier))) {}

// Defined here because the header only forward-declares the member types, and unique_ptr needs
// complete types to delete them. Members go in reverse order, so the tray items are destroyed
// before the detail source, watchdog and monitor they were given.
SystemFeature::~SystemFeature() = default;

void SystemFeature::showTrayItems(std::shared_ptr<AgentLauncher> launcher, DiskDetail::Actions disk) {
  // Made before the items because their detail factory is given a reference to it.
  detailSource_ = std::make_unique<SystemMonitorDetailSource>(*monitor_);
  trayItems_ = std::make_unique<SystemStatusItems>(
      *monitor_,
      [host = environment_.trayHost](SystemMetric metric) {
        return DesktopStatusItems::make(QStringLiteral("vesk-") + QString::fromUtf8(rawName(metric).data()),
                                        QString::fromStdString(displayName(metric)), *host);
      },
      MetricDetailView::factory(*detailSource_, {watchdog_.get(),
                                                 {std::move(launcher), environment_.workspace, OSReleaseFile::forThisMachine(),
                                                  [notifier = environment_.notifier](const std::string& title,
                                                                                     const std::string& body) {
                                                    FailureNotice::show(*notifier, title, body);
                                                  }},
                                                 DiskLabelLinks::forThisMachine(), probe_,
                                                 ProcessFeed::forThisMachine(environment_.scheduler), std::move(disk),
                                                 &environment_.scheduler, SpeedTest::starter(environment_.defaults)}),
      environment_.clock);
}

// Does nothing before showTrayItems has run. The SystemStatusItems object itself stays allocated
// afterwards.
void SystemFeature::invalidate() {
  if (trayItems_) trayItems_->invalidate();
}

SettingsPage SystemFeature::menuBarPage() { return SettingsTabs::menuBar(*monitor_); }
SettingsRows SystemFeature::connectionAlertRows() {
  return SettingsTabs::connectionAlerts(*watchdog_, probe_->latencyHost());
}

}  // namespace vesk
