/*
 * Assembles the disk history monitor from the app's shared environment and hands out that one
 * object both as a service and as the screen's model. The constructor wires up the monitor's
 * notification operations and its processor reading. Screens built later by makeView read the same
 * monitor, so they share its state and must not outlive it.
 */
#include "App/DiskHistory/DiskHistoryFeature.h"

#include <QUrl>

#include "App/AppEnvironment.h"
#include "App/DiskHistory/DiskGrowthView.h"
#include "App/DiskHistory/DiskHistoryMonitor.h"
#include "App/System/MetricTrayModel.h"
#include "Core/DiskHistory/DiskHistoryAlert.h"
#include "Core/Text/AppLocale.h"
#include "Platform/Clock.h"
#include "Platform/Dates.h"
#include "Platform/Log.h"
#include "Platform/Url.h"
#include "PlatformUI/Notifier.h"
#include "PlatformUI/Workspace.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("DiskHistory");
  return instance;
}

}  // namespace

// `environment` is kept by reference for makeView, so it has to outlive the feature just as the
// two other arguments do.
DiskHistoryFeature::DiskHistoryFeature(const AppEnvironment& environment, DiskGrowthSettings& switches,
                                       const MetricTrayModel& systemMonitor)
    : environment_(environment) {
  monitor_ = std::make_unique<DiskHistoryMonitor>(DiskHistoryMonitor::Dependencies::forThisMachine(
      environment.scheduler, switches, notifications(environment.notifier, [] { return AppLocale::current(); }),
      [system = &systemMonitor] { return processorUse(system->reading()); }, environment.powerProfile));
}

DiskHistoryFeature::~DiskHistoryFeature() = default;

Service& DiskHistoryFeature::service() { return *monitor_; }
DiskGrowthModel& DiskHistoryFeature::model() { return *monitor_; }

QWidget* DiskHistoryFeature::makeView(QWidget* parent) const {
  DiskGrowthView::Dependencies view;
  view.now = [clock = environment_.clock] { return Dates::secondsSince2001(clock->now()); };
  view.locale = AppLocale::current();
  view.openFolder = [workspace = environment_.workspace](const std::filesystem::path& folder) {
    const auto opened = workspace->open(QUrl(QString::fromLatin1(Url::file(folder).toString())));
    // A folder that cannot be opened leaves only a log entry; the screen is not told.
    if (!opened) log().error("Could not open a watched folder: " + opened.message.toStdString());
  };
  return new DiskGrowthView(*monitor_, std::move(view), parent);
}

DiskHistoryNotifications DiskHistoryFeature::notifications(std::shared_ptr<Notifier> notifier,
                                                           std::function<std::string()> locale) {
  DiskHistoryNotifications out;
  out.canDeliver = [notifier](DiskHistoryNotifications::Answer answer) { answer(notifier->isAvailable()); };
  // The locale is asked for at each delivery, so the text follows a language change made after
  // start. Any outcome other than Shown answers false, which makes the monitor hand its alert
  // reservation back.
  out.deliver = [notifier, locale = std::move(locale)](const DiskHistoryComparison& loss,
                                                       DiskHistoryNotifications::Answer answer) {
    notifier->deliver(DiskHistoryAlert::kRequestIdentifier, DiskHistoryAlert::title(),
                      DiskHistoryAlert::body(loss, locale()),
                      [answer = std::move(answer)](Notifier::Outcome outcome) { answer(outcome == Notifier::Outcome::Shown); });
  };
  return out;
}

// A user part of 0.25 and a system part of 0.10 give 0.35. A missing reading gives no value rather
// than 0, so the caller can tell unknown from idle.
std::optional<double> DiskHistoryFeature::processorUse(const std::optional<SystemReading>& reading) {
  if (!reading || !reading->cpu) return std::nullopt;
  return reading->cpu->user + reading->cpu->system;
}

}  // namespace vesk
