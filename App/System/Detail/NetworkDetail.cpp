/*
 * Shows the rates, histories, link state, latency, interface and addresses of the network from two
 * independent streams. apply() stores each sample in inputs_, while a periodic loop, running as
 * long as the view is on screen, fills facts_ with the interface, the public address and the
 * latency. Both end in render(), which rebuilds the whole model from the two and sets the widgets.
 * The switches work the other way round: a click reaches the watchdog, whose change signals lead
 * back to render().
 */
#include "App/System/Detail/NetworkDetail.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "App/System/ConnectionWatchdog.h"
#include "App/System/Detail/ConnectivityGrid.h"
#include "App/System/Detail/DetailSection.h"
#include "Shared/Style/DetailStyle.h"
#include "App/System/Detail/HistoryCharts.h"
#include "App/System/Detail/InfoRow.h"
#include "App/System/Detail/SpeedTestSection.h"
#include "App/System/Detail/TopProcessesSection.h"
#include "App/System/NetworkProbe.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"

namespace vesk {
namespace {

// A checkbox whose text wraps: QCheckBox keeps its text on one line, which the popover's width
// clips. A click on the text toggles the box, as on the box's own label.
class WrappingToggle final : public QWidget {
 public:
  WrappingToggle(QCheckBox* box, const QString& text) : box_(box) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Makes this widget the parent of the box, which render() relies on when it enables or
    // disables box and text together through parentWidget().
    row->addWidget(box, 0, Qt::AlignTop);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    row->addWidget(label, 1);
  }

 protected:
  // The press must be accepted, as Qt sends the release to the widget that took the press;
  // ignored, it would pass to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing outside the widget cancels the click, as on a button. click() emits the same
    // signals as a click on the box itself and does nothing while the box is disabled.
    if (rect().contains(event->position().toPoint())) box_->click();
  }

 private:
  QCheckBox* box_;
};

// A big rate above a colour square and its label.
QWidget* bigRate(QLabel* value, const char* label, QColor color) {
  auto* box = new QWidget;
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  // Digits of equal width keep the rate from jittering sideways as its figures change.
  value->setFont(DetailStyle::monospacedDigits(DetailStyle::withWeight(DetailStyle::title2(), QFont::Medium)));
  stack->addWidget(value, 0, Qt::AlignHCenter);
  auto* caption = new QHBoxLayout;
  caption->setSpacing(4);
  auto* square = new QLabel;
  QPixmap swatch(10, 10);
  // A new pixmap has undefined content, and the rounded square leaves the corners unpainted, so
  // they are cleared first.
  swatch.fill(Qt::transparent);
  QPainter painter(&swatch);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, 10, 10), 2.5, 2.5);
  painter.fillPath(path, color);
  // Painting has to end before the pixmap is handed over, as a pixmap should not be copied while a
  // painter is active on it.
  painter.end();
  square->setPixmap(swatch);
  caption->addWidget(square);
  auto* text = DetailStyle::plainLabel({}, DetailStyle::callout());
  text->setText(DetailText::tr(label));
  caption->addWidget(text);
  stack->addLayout(caption);
  stack->setAlignment(caption, Qt::AlignHCenter);
  return box;
}

QWidget* badgeRow(const char* label, StatusBadge* badge) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = DetailStyle::plainLabel({}, DetailStyle::callout(), DetailStyle::secondary(row->palette()));
  text->setText(DetailText::tr(label));
  layout->addWidget(text);
  layout->addStretch(1);
  layout->addWidget(badge);
  return row;
}

// Keeps a missing text apart from an empty one, so that callers can put the absent mark in place
// of the missing one only.
std::optional<QString> optionalText(const std::optional<std::string>& text) {
  return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

}  // namespace

// The parameters are moved into members, so the later initialisers and the body use locale_ and
// probe_ instead. The probe must not be null: refreshPass() and the latency tooltip dereference
// it.
NetworkDetail::NetworkDetail(ConnectionWatchdog* watchdog, std::shared_ptr<NetworkProbe> probe, std::string locale,
                             Scheduler& scheduler, SpeedTest::Start speedTest, QWidget* parent)
    : MetricContent(parent),
      watchdog_(watchdog),
      probe_(std::move(probe)),
      locale_(std::move(locale)),
      loop_(scheduler, kRefreshInterval, Scheduler::Duration::zero(),
            [this](PeriodicTask::Done done) { refreshPass(std::move(done)); }),
      download_(DetailStyle::plainLabel({}, DetailStyle::title2())),
      upload_(DetailStyle::plainLabel({}, DetailStyle::title2())),
      chart_(new MirroredRateChart(true, 80)),
      grid_(new ConnectivityGrid),
      totals_(new RowList),
      linkBadge_(new StatusBadge(false)),
      internetBadge_(new StatusBadge(false)),
      latency_(new RowList),
      interface_(new RowList),
      address_(new RowList),
      speedTest_(new SpeedTestSection(locale_, std::move(speedTest))) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  auto* rates = new QHBoxLayout;
  rates->addStretch(1);
  rates->addWidget(bigRate(download_, "Download", DetailPalette::download()));
  rates->addStretch(1);
  rates->addWidget(bigRate(upload_, "Upload", DetailPalette::upload()));
  rates->addStretch(1);
  stack->addLayout(rates);
  auto* history = new DetailSection("Usage history");
  history->add(chart_);
  stack->addWidget(history);
  auto* connectivity = new DetailSection("Connectivity history");
  connectivity->add(grid_);
  stack->addWidget(connectivity);
  auto* connection = new DetailSection("Connection");
  connection->add(totals_);
  connection->add(badgeRow("Status", linkBadge_));
  connection->add(badgeRow("Internet connection", internetBadge_));
  connection->add(latency_);
  // Without a watchdog there is nothing to switch, so the boxes are not made; render() tests for
  // that before it touches them.
  if (watchdog_) {
    auto* switches = new QWidget;
    auto* layout = new QVBoxLayout(switches);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(4);
    alerts_ = new QCheckBox;
    latencyMonitoring_ = new QCheckBox;
    auto* alertsToggle = new WrappingToggle(alerts_, DetailText::tr("Notify when offline"));
    alertsToggle->setToolTip(DetailText::tr("Uses the system's reachability events, no network traffic."));
    auto* latencyToggle =
        new WrappingToggle(latencyMonitoring_, DetailText::tr("Monitor latency and notify when the connection is poor"));
    latencyToggle->setToolTip(DetailText::tr("Checks latency once a minute with a tiny TCP connection to ") +
                              QString::fromStdString(probe_->latencyHost()) + QStringLiteral("."));
    for (auto* toggle : {alertsToggle, latencyToggle}) {
      toggle->setFont(DetailStyle::caption());
      layout->addWidget(toggle);
    }
    connect(alerts_, &QCheckBox::toggled, this, [this](bool on) {
      // Passes on only a real difference, so a box that already agrees with the watchdog does not
      // write the same value back.
      if (watchdog_ && watchdog_->alertsEnabled() != on) watchdog_->setAlertsEnabled(on);
    });
    connect(latencyMonitoring_, &QCheckBox::toggled, this, [this](bool on) {
      if (watchdog_ && watchdog_->latencyMonitoringEnabled() != on) watchdog_->setLatencyMonitoringEnabled(on);
    });
    // Changes made elsewhere reach the boxes through these signals too, not just clicks in this
    // view.
    connect(watchdog_, &ConnectionWatchdog::alertsEnabledChanged, this, &NetworkDetail::render);
    connect(watchdog_, &ConnectionWatchdog::latencyMonitoringEnabledChanged, this, &NetworkDetail::render);
    connection->add(switches);
  }
  stack->addWidget(connection);
  auto* interface = new DetailSection("Interface");
  interface->add(interface_);
  stack->addWidget(interface);
  auto* address = new DetailSection("Address");
  address->add(address_);
  stack->addWidget(address);
  stack->addWidget(speedTest_);
  stack->addWidget(new TopProcessesSection);
  // Fills the rows before the first sample and the first pass; until those arrive, latency and
  // addresses show the absent text.
  render();
}

NetworkDetail::~NetworkDetail() = default;

// The system name decides: "wlan0" with the display name "Wi-Fi" gives "Wi-Fi (wlan0)", "wlan0"
// alone stays as it is, and without a system name the result is the absent text even if a display
// name is known.
QString NetworkDetail::interfaceName(const NetworkInterfaceInfo& info) {
  if (!info.bsdName) return DetailText::absent();
  const QString name = QString::fromStdString(*info.bsdName);
  if (!info.displayName) return name;
  return QString::fromStdString(*info.displayName) + QStringLiteral(" (") + name + QStringLiteral(")");
}

QString NetworkDetail::milliseconds(double value, const std::string& locale) {
  return DetailText::decimal(value, 1, locale) + QStringLiteral(" ms");
}

NetworkDetail::Model NetworkDetail::model(const DetailInputs& inputs, const Facts& facts) {
  Model model;
  const auto& locale = inputs.locale;
  // A sample without a network part is treated as a default NetworkUsage, so the rates and totals
  // are still written and no part of the view is hidden.
  const NetworkUsage network = inputs.reading.network.value_or(NetworkUsage{});
  model.downloadRate = QString::fromStdString(MetricFormat::compactRate(network.inRate));
  model.uploadRate = QString::fromStdString(MetricFormat::compactRate(network.outRate));
  model.down = inputs.rates(RateSeries::networkIn);
  model.up = inputs.rates(RateSeries::networkOut);
  model.connectivity = inputs.connectivityHistory;
  model.totals = {{DetailText::tr("Total uploaded"), DetailText::bytes(network.totalOut, locale), DetailPalette::upload()},
                  {DetailText::tr("Total downloaded"), DetailText::bytes(network.totalIn, locale),
                   DetailPalette::download()}};
  // Needs both a name and a local IPv4 address: an interface that is present but has no such
  // address shows as DOWN.
  model.linkUp = facts.interface.bsdName && facts.interface.localIPv4;
  // Comes from the sample and not from facts_, so the two badges can differ, for example with the
  // link up and the internet down.
  model.internetUp = inputs.isOnline;
  auto ms = [&](std::optional<double> value) { return value ? milliseconds(*value, locale) : DetailText::absent(); };
  model.latency = {{DetailText::tr("Latency"), ms(facts.latency), std::nullopt},
                   {DetailText::tr("Jitter"), ms(facts.jitter), std::nullopt}};
  const auto& info = facts.interface;
  model.interface = {{DetailText::tr("Interface"), interfaceName(info), std::nullopt},
                     {DetailText::tr("Physical address"), optionalText(info.macAddress).value_or(DetailText::absent()),
                      std::nullopt}};
  // The row exists only when a signal strength was read; other interfaces leave it out instead of
  // showing it as absent.
  if (info.wifiRSSI) {
    model.interface.push_back({DetailText::tr("Wi-Fi signal"), DetailText::fromStd(LocaleFormat::integer(*info.wifiRSSI, locale)) + " dBm", std::nullopt});
  }
  model.address = {{DetailText::tr("Local IP"), optionalText(info.localIPv4).value_or(DetailText::absent()), std::nullopt},
                   {DetailText::tr("Public IP"), optionalText(facts.publicIP).value_or(DetailText::absent()),
                    std::nullopt}};
  return model;
}

void NetworkDetail::apply(const DetailInputs& inputs) {
  // Kept because the refresh pass renders between samples and needs the latest inputs next to its
  // new facts.
  inputs_ = inputs;
  render();
}

void NetworkDetail::render() {
  const Model next = model(inputs_, facts_);
  download_->setText(next.downloadRate);
  upload_->setText(next.uploadRate);
  chart_->setSeries(next.down, next.up);
  grid_->setHistory(next.connectivity);
  totals_->setRows(next.totals);
  linkBadge_->setUp(next.linkUp);
  internetBadge_->setUp(next.internetUp);
  latency_->setRows(next.latency);
  interface_->setRows(next.interface);
  address_->setRows(next.address);
  if (watchdog_ && alerts_) {
    // setChecked() would emit toggled and run the handlers that write to the watchdog. The
    // blockers last to the end of this block, so both boxes follow the watchdog silently.
    const QSignalBlocker blockAlerts(alerts_);
    const QSignalBlocker blockLatency(latencyMonitoring_);
    alerts_->setChecked(watchdog_->alertsEnabled());
    latencyMonitoring_->setChecked(watchdog_->latencyMonitoringEnabled());
    // Latency monitoring can be switched only while alerts are on. Disabling the parent stops
    // clicks on the text as well, since a disabled widget receives no mouse events.
    latencyMonitoring_->parentWidget()->setEnabled(watchdog_->alertsEnabled());  // the box and its text
  }
}

// The interface, address and latency reads start from this loop alone, so they are tied to the
// view being on screen.
void NetworkDetail::showEvent(QShowEvent*) { loop_.start(); }

void NetworkDetail::hideEvent(QHideEvent*) { loop_.stop(); }

void NetworkDetail::refreshPass(PeriodicTask::Done done) {
  // The interface read blocks on the system, so it runs off the main thread; the address and
  // latency requests then run side by side, and the pass ends when both have answered.
  reads_.run(this, [](std::stop_token) { return NetworkInfoReader::read(); },
             [this, done = std::move(done)](NetworkInterfaceInfo info) {
               // Shown at once, so that the interface and the local address do not wait for the
               // two requests below.
               facts_.interface = std::move(info);
               render();
               // Counts the open requests: it starts at 2, the first answer makes it 1, the second
               // 0, and only then does done() end the pass. It is shared because both callbacks
               // outlive this function, and being a plain int it needs both answers to arrive on
               // the same thread.
               auto pending = std::make_shared<int>(2);
               auto finish = [pending, done] {
                 if (--*pending == 0) done();
               };
               // An answer may come after the view is gone, so the callbacks check this pointer
               // before they touch facts_. finish() stands outside that check, so the count still
               // reaches 0.
               QPointer<NetworkDetail> self(this);
               probe_->publicIPAddressAsync([self, finish](std::optional<std::string> address) {
                 if (self) {
                   self->facts_.publicIP = std::move(address);
                   self->render();
                 }
                 finish();
               });
               probe_->latencyAsync(kLatencySamples, [self, finish](auto summary) {
                 if (self) {
                   // A measurement without a result clears latency and jitter, so the rows fall
                   // back to the absent text instead of keeping old figures.
                   self->facts_.latency = summary ? std::optional<double>(summary->latency) : std::nullopt;
                   self->facts_.jitter = summary ? std::optional<double>(summary->jitter) : std::nullopt;
                   self->render();
                 }
                 finish();
               });
             });
}

}  // namespace vesk
