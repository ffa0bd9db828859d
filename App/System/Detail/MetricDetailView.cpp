/*
 * Builds the popover content of one metric and keeps it in step with its source. Changes of the
 * source, the process feed and the watchdog lead to refresh(), which either shows the spinner or
 * hands the inputs to the insights and the metric's content. The feed belongs to the view: it runs
 * from show to hide and is cancelled on destruction. factory() keeps the dependencies between
 * openings, so that each one gets a new view with a new feed.
 */
#include "App/System/Detail/MetricDetailView.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/System/ConnectionWatchdog.h"
#include "App/System/Detail/CPUDetail.h"
#include "Shared/Style/DetailStyle.h"
#include "App/System/Detail/DiskDetail.h"
#include "App/System/Detail/GPUDetail.h"
#include "App/System/Detail/InsightsSection.h"
#include "App/System/Detail/MemoryDetail.h"
#include "App/System/Detail/NetworkDetail.h"
#include "App/System/Detail/TemperatureDetail.h"
#include "App/System/Detail/TopProcessesSection.h"
#include "App/System/ProcessFeed.h"
#include "Core/Text/AppLocale.h"
#include "Platform/DesktopEntries.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/Workspace.h"

namespace vesk {

MetricDetailView::MetricDetailView(SystemMetric metric, DetailSource& source, Dependencies dependencies,
                                   std::unique_ptr<ProcessFeed> feed, QWidget* parent)
    : QWidget(parent),
      metric_(metric),
      source_(source),
      watchdog_(dependencies.watchdog),
      workspace_(dependencies.handoff.workspace),
      feed_(std::move(feed)),
      locale_(AppLocale::current()),
      spinner_(new QWidget),
      ready_(new QWidget) {
  setFixedWidth(kWidth);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  stack->setSpacing(10);

  auto* title = new QLabel(QString::fromStdString(displayName(metric_)));
  title->setTextFormat(Qt::PlainText);
  title->setFont(DetailStyle::headline());
  title->setAlignment(Qt::AlignHCenter);
  stack->addWidget(title);

  spinner_->setMinimumHeight(120);
  auto* spinnerLayout = new QVBoxLayout(spinner_);
  spinnerLayout->addWidget(new Spinner(24), 0, Qt::AlignCenter);
  auto* readyLayout = new QVBoxLayout(ready_);
  readyLayout->setContentsMargins(0, 0, 0, 0);
  readyLayout->setSpacing(10);
  content_ = makeContent(metric_, dependencies, locale_);
  // The last use of dependencies: its handoff part is moved out here, after the initialiser list
  // has copied the workspace from it.
  insights_ = new InsightsSection(metric_, std::move(dependencies.handoff));
  readyLayout->addWidget(insights_);
  readyLayout->addWidget(content_);
  stack->addWidget(spinner_);
  stack->addWidget(ready_);
  ready_->hide();

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::WindowText, DetailStyle::quaternary(palette()));
  divider->setPalette(dividerPalette);
  stack->addWidget(divider);

  monitorButton_ = new QPushButton(DetailText::tr("Open System Monitor"));
  monitorButton_->setObjectName(QStringLiteral("openSystemMonitor"));
  monitorButton_->setFlat(true);
  monitorButton_->setFont(DetailStyle::callout());
  connect(monitorButton_, &QPushButton::clicked, this, &MetricDetailView::openSystemMonitor);
  stack->addWidget(monitorButton_, 0, Qt::AlignHCenter);
  // Decided once, while the view is built. If the applications have not been read by then the
  // button stays, and a click reports what it finds.
  monitorButton_->setVisible(offersSystemMonitor());
  monitorFailure_ = DetailStyle::plainLabel({}, DetailStyle::caption2(), DetailStyle::secondary(palette()), true);
  monitorFailure_->setObjectName(QStringLiteral("systemMonitorFailure"));
  monitorFailure_->setAlignment(Qt::AlignHCenter);
  monitorFailure_->hide();
  stack->addWidget(monitorFailure_);

  // Has to come after content_ is built and placed in the layout, because the sections are looked
  // up among this widget's descendants.
  for (auto* section : findChildren<TopProcessesSection*>()) section->setFeed(feed_.get(), locale_);
  if (feed_) connect(feed_.get(), &ProcessFeed::processesChanged, this, &MetricDetailView::refresh);
  if (watchdog_) {
    connect(watchdog_, &ConnectionWatchdog::stateChanged, this, &MetricDetailView::refresh);
    connect(watchdog_, &ConnectionWatchdog::alertsEnabledChanged, this, &MetricDetailView::refresh);
  }
  // One sample changes several of the monitor's values; redraw once for all of them.
  source_.observe(this, [this] {
    // If one sample reports five changes before the posted call runs, the first posts it and the
    // other four return here, so there is one redraw.
    if (refreshPending_) return;
    refreshPending_ = true;
    MainThread::post(this, [this] {
      // Cleared before the redraw, so that a change reported during refresh() posts another one
      // instead of being dropped.
      refreshPending_ = false;
      refresh();
    });
  });
  // Shows a reading the source already holds at once, rather than leaving the spinner up until the
  // next change.
  refresh();
}

// When the base class is destroyed this class's hideEvent() can no longer be reached, so the feed
// is cancelled here.
MetricDetailView::~MetricDetailView() {
  if (feed_) feed_->cancel();
}

std::function<QWidget*(SystemMetric)> MetricDetailView::factory(DetailSource& source, Dependencies dependencies) {
  // The returned function may outlive the watchdog. The guarded pointer then turns null, and later
  // openings simply have no watchdog.
  QPointer<ConnectionWatchdog> guarded(dependencies.watchdog);
  // Created once, before the capture, so that the openings share one flag; made inside the
  // function, it would start at false each time.
  if (!dependencies.disk.uninstallerOffered) dependencies.disk.uninstallerOffered = std::make_shared<bool>(false);
  return [&source, guarded, dependencies = std::move(dependencies)](SystemMetric metric) -> QWidget* {
    // A copy for this opening, since the constructor moves parts out of what it is given and the
    // captured set must serve the next one.
    auto opening = dependencies;
    opening.watchdog = guarded;
    auto feed = opening.processFeed(metric);
    return new MetricDetailView(metric, source, std::move(opening), std::move(feed));
  };
}

MetricContent* MetricDetailView::makeContent(SystemMetric metric, const Dependencies& dependencies,
                                             const std::string& locale) {
  switch (metric) {
    case SystemMetric::cpu: return new CPUDetail;
    case SystemMetric::gpu: return new GPUDetail;
    case SystemMetric::memory: return new MemoryDetail;
    case SystemMetric::disk: return new DiskDetail(dependencies.volumeLabels, dependencies.disk);
    case SystemMetric::network:
      // The scheduler is dereferenced here and defaults to null, so it must be set before a
      // network detail is made.
      return new NetworkDetail(dependencies.watchdog, dependencies.probe, locale, *dependencies.scheduler,
                               dependencies.speedTest);
    case SystemMetric::temperature: return new TemperatureDetail;
  }
  return new TemperatureDetail;
}

// The order is the preference: with two of these installed, openSystemMonitor() takes the earlier
// one.
std::vector<std::string> MetricDetailView::systemMonitorIds() {
  return {"org.gnome.SystemMonitor.desktop", "gnome-system-monitor.desktop", "gnome-system-monitor-kde.desktop",
          "org.kde.plasma-systemmonitor.desktop", "org.kde.ksysguard.desktop", "xfce4-taskmanager.desktop",
          "lxqt-qps.desktop", "mate-system-monitor.desktop"};
}

bool MetricDetailView::offersSystemMonitor() const {
  const auto& applications = workspace_->applications();
  if (!applications.isAvailable()) return true;  // not read yet: a click finds out
  for (const auto& id : systemMonitorIds()) {
    if (applications.application(id)) return true;
  }
  return false;
}

void MetricDetailView::openSystemMonitor() {
  for (const auto& id : systemMonitorIds()) {
    if (auto entry = workspace_->applications().application(id)) {
      // Only the first installed entry is tried. If it fails, its message is shown and the later
      // ids are not attempted.
      const auto result = workspace_->openApplication(*entry);
      if (result) {
        monitorFailure_->hide();
      } else {
        monitorFailure_->setText(DetailText::tr("The system monitor did not open: ") + result.message);
        monitorFailure_->show();
      }
      return;
    }
  }
  monitorFailure_->setText(DetailText::tr("No system monitor app is installed."));
  monitorFailure_->show();
}

// Asks for the explicit hidden state, because isVisible() would also be false whenever the popover
// itself is off screen.
bool MetricDetailView::isShowingSpinner() const { return !spinner_->isHidden(); }

void MetricDetailView::refresh() {
  auto inputs = source_.inputs(metric_);
  // Also taken after content has been shown: when the source has no inputs any more, the view goes
  // back to the spinner.
  if (!inputs) {
    ready_->hide();
    spinner_->show();
    return;
  }
  inputs->locale = locale_;
  std::optional<ConnectionState> connection;
  if (watchdog_) connection = InsightsSection::connection(watchdog_->alertsEnabled(), watchdog_->state());
  insights_->set(*inputs, feed_ ? feed_->processes() : std::nullopt, connection);
  content_->apply(*inputs);
  // The content is filled first and shown last, so that no empty or outdated figures appear in
  // between.
  spinner_->hide();
  ready_->show();
}

void MetricDetailView::showEvent(QShowEvent*) {
  // A show event can arrive while the feed is already running, so it is started only when idle.
  if (feed_ && !feed_->isRunning()) feed_->run();
}

void MetricDetailView::hideEvent(QHideEvent*) {
  if (feed_) feed_->cancel();
}

}  // namespace vesk
