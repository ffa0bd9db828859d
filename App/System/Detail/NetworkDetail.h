#pragma once
#include <QPointer>
#include <memory>
#include <optional>

#include "App/System/Detail/DetailInputs.h"
#include "App/System/Detail/RowList.h"
#include "App/System/SpeedTest.h"
#include "Platform/System/NetworkFacts.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/PeriodicTask.h"

class QCheckBox;
class QLabel;

namespace vesk {

class ConnectionWatchdog;
class ConnectivityGrid;
class MirroredRateChart;
class NetworkProbe;
class StatusBadge;
class SpeedTestSection;

// The network content: current rates, their history, the link history, connection facts
// with the alert switches, the primary interface, addresses, the speed test and the top
// processes. While on screen it re-reads the interface, public address and latency every 10 s.
class NetworkDetail : public MetricContent {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kRefreshInterval{10};
  static constexpr int kLatencySamples = 4;

  // What the refresh loop last found; starts empty with every popover.
  struct Facts {
    NetworkInterfaceInfo interface;
    std::optional<double> latency;
    std::optional<double> jitter;
    std::optional<std::string> publicIP;
  };
  struct Model {
    QString downloadRate;
    QString uploadRate;
    std::vector<double> down;
    std::vector<double> up;
    std::vector<bool> connectivity;
    std::vector<RowModel> totals;
    bool linkUp = false;
    bool internetUp = false;
    std::vector<RowModel> latency;
    std::vector<RowModel> interface;
    std::vector<RowModel> address;
  };

  // `probe` measures the latency and finds the public address; the refreshes wait on
  // `scheduler`, the speed test begins with `speedTest`.
  NetworkDetail(ConnectionWatchdog* watchdog, std::shared_ptr<NetworkProbe> probe, std::string locale,
                Scheduler& scheduler, SpeedTest::Start speedTest, QWidget* parent = nullptr);
  ~NetworkDetail() override;

  // "Wi-Fi (wlp2s0)", the interface name alone, or the absent mark without one.
  static QString interfaceName(const NetworkInterfaceInfo& info);
  // One fraction digit in the locale, then " ms".
  static QString milliseconds(double value, const std::string& locale);
  static Model model(const DetailInputs& inputs, const Facts& facts);

  void apply(const DetailInputs& inputs) override;
  const Facts& facts() const { return facts_; }
  SpeedTestSection* speedTest() const { return speedTest_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refreshPass(PeriodicTask::Done done);
  void render();

  QPointer<ConnectionWatchdog> watchdog_;
  std::shared_ptr<NetworkProbe> probe_;
  std::string locale_;
  Facts facts_;
  DetailInputs inputs_;
  BackgroundWork reads_{"app.halvendrik.Vesk.network-detail"};
  PeriodicTask loop_;

  QLabel* download_;
  QLabel* upload_;
  MirroredRateChart* chart_;
  ConnectivityGrid* grid_;
  RowList* totals_;
  StatusBadge* linkBadge_;
  StatusBadge* internetBadge_;
  RowList* latency_;
  QCheckBox* alerts_ = nullptr;
  QCheckBox* latencyMonitoring_ = nullptr;
  RowList* interface_;
  RowList* address_;
  SpeedTestSection* speedTest_;
};

}  // namespace vesk
