#pragma once
// The websites views over a monitor with a fake cloud, no alerts and virtual time: the fixture of
// their tests and of their pictures.
#include <string>

#include "App/Websites/WebsiteMonitor.h"
#include "Platform/Defaults.h"
#include "tests/support/FakeWebsiteCloud.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk::test {

class NoAlerts final : public AlertDelivering {
  bool desktopEnabled() const override { return false; }
  void requestAuthorization() override {}
  void deliver(const SiteAlert::Message&, const WebAddress&, const std::string&) override {}
};

struct Views {
  TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  ManualScheduler scheduler;
  FakeWebsiteCloud cloud;
  NoAlerts alerts;
  WebsiteMonitor monitor{{cloud, alerts, defaults, scheduler, [] { return std::string("en"); },
                          [](const WebsitesSnapshot&) {}, [] {}, false}};
  Views() { qtApp(); }
};

}  // namespace vesk::test
