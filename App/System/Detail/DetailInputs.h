#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/HardwareInfo.h"
#include "Core/System/RateSeries.h"
#include "Core/System/SystemReading.h"

namespace vesk {

// Everything a metric's detail draws from the monitor at one moment, as plain values, so the
// views can be built and checked without a running sampler.
struct DetailInputs {
  SystemReading reading;
  std::map<SystemMetric, std::vector<double>> history;
  std::map<RateSeries, std::vector<double>> rateHistory;
  std::vector<bool> connectivityHistory;
  bool isOnline = false;
  HardwareInfo hardware = HardwareInfo::unknown();
  std::string locale = "en";

  // The metric's or series' list, empty when the monitor has none.
  const std::vector<double>& historyOf(SystemMetric metric) const;
  const std::vector<double>& rates(RateSeries series) const;
};

// The per-metric content of the detail popover; redrawn from each new set of inputs.
class MetricContent : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void apply(const DetailInputs& inputs) = 0;
};

// Texts shared by the detail views. A value that is absent or not a finite number gives the
// absent mark.
namespace DetailText {
QString absent();
QString fromStd(const std::string& text);
QString percent(std::optional<double> fraction, const std::string& locale);
QString bytes(std::optional<uint64_t> count, const std::string& locale);
// Data amounts (sizes, transfers) in multiples of 1000, as files are counted.
QString fileBytes(std::optional<uint64_t> count, const std::string& locale);
QString celsius(std::optional<double> degrees, const std::string& locale);
// A decimal number with exactly `digits` fraction digits in the locale.
QString decimal(std::optional<double> value, int digits, const std::string& locale);
// The nearest whole number in the locale, halves away from zero.
QString whole(std::optional<double> value, const std::string& locale);
// A localised text looked up under its English key.
QString tr(const char* key);
}  // namespace DetailText

}  // namespace vesk
