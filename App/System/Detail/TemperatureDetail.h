#pragma once
#include <optional>

#include "App/System/Detail/DetailInputs.h"
#include "App/System/Detail/RowList.h"

namespace vesk {

// The five temperature sensors of the latest reading; the hottest core and the graphics
// processor carry a level colour.
class TemperatureDetail : public MetricContent {
  Q_OBJECT
 public:
  explicit TemperatureDetail(QWidget* parent = nullptr);

  // Green below 80 °C, orange below 95 °C, red above (and for a value that is not a number).
  static std::optional<QColor> level(std::optional<double> celsius);
  static std::vector<RowModel> rows(const std::optional<Temperatures>& temperatures, const std::string& locale);

  void apply(const DetailInputs& inputs) override;

 private:
  RowList* rows_;
};

}  // namespace vesk
