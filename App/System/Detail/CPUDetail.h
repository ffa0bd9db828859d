#pragma once
#include <optional>
#include <vector>

#include "App/System/Detail/DetailInputs.h"
#include "App/System/Detail/RingSegment.h"
#include "App/System/Detail/RowList.h"

namespace vesk {

class Ring;
class UsageAreaChart;
class CoreBars;

// What a ring shows: its segments and centre text.
struct RingModel {
  std::vector<RingSegment> segments;
  QString text;
  bool operator==(const RingModel&) const = default;
};

// The processor's content: temperature, usage and load rings, usage history with per-core
// bars, the split of processor time, cluster loads, uptime, load averages and the chip.
class CPUDetail : public MetricContent {
  Q_OBJECT
 public:
  struct Model {
    RingModel temperature;
    RingModel usage;
    RingModel load;
    std::vector<double> history;
    std::vector<double> coreValues;  // empty = no core bars
    std::vector<QColor> coreColors;
    std::vector<RowModel> details;
    std::vector<RowModel> loadAverage;
    std::vector<RowModel> hardware;
  };

  explicit CPUDetail(QWidget* parent = nullptr);

  static Model model(const DetailInputs& inputs, const std::vector<double>& loadAverages, double uptimeSeconds);
  // Orange, indigo, teal; the third and later clusters are teal.
  static QColor clusterColor(size_t index);
  // Two fraction digits in the locale, or the absent mark.
  static QString loadText(std::optional<double> load, const std::string& locale);
  // Days, hours and minutes, wide names, the two largest non-zero units ("3 days, 4 hours").
  static QString uptimeText(double seconds, const std::string& locale);
  // The 1, 5 and 15 minute load averages; empty when the system does not give all three.
  static std::vector<double> loadAverages();
  static double uptimeSeconds();

  void apply(const DetailInputs& inputs) override;

 private:
  Ring* temperature_;
  Ring* usage_;
  Ring* load_;
  UsageAreaChart* chart_;
  CoreBars* cores_;
  RowList* details_;
  RowList* loadAverage_;
  RowList* hardware_;
};

// A horizontal row of rings: left, flexible space, centre, flexible space, right, inset by
// 14 points on both sides.
QWidget* ringRow(QWidget* left, QWidget* centre, QWidget* right);

}  // namespace vesk
