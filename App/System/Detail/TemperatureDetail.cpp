/*
 * Shows the temperatures of a reading as five rows under a "Sensors" heading. Each apply builds
 * the rows anew from the inputs and hands them to the row list, so no temperature is stored here.
 */
#include "App/System/Detail/TemperatureDetail.h"

#include <QVBoxLayout>
#include <cmath>

#include "App/System/Detail/DetailSection.h"
#include "Shared/Style/DetailStyle.h"

namespace vesk {

TemperatureDetail::TemperatureDetail(QWidget* parent) : MetricContent(parent), rows_(new RowList) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  auto* sensors = new DetailSection("Sensors");
  sensors->add(rows_);
  stack->addWidget(sensors);
}

std::optional<QColor> TemperatureDetail::level(std::optional<double> celsius) {
  if (!celsius) return std::nullopt;
  // A bound belongs to the hotter band: 79.9 is green, 80 is orange and 95 is red.
  if (*celsius < 80) return SystemColors::green();
  if (*celsius < 95) return SystemColors::orange();
  return SystemColors::red();
}

std::vector<RowModel> TemperatureDetail::rows(const std::optional<Temperatures>& temperatures,
                                             const std::string& locale) {
  // Without temperatures the rows are built from a default Temperatures, so the section keeps its
  // five rows and labels.
  const Temperatures values = temperatures.value_or(Temperatures{});
  auto value = [&](std::optional<double> celsius) { return DetailText::celsius(celsius, locale); };
  return {
      {DetailText::tr("CPU (hottest core)"), value(values.cpu), level(values.cpu)},
      {DetailText::tr("CPU (average)"), value(values.cpuAverage), std::nullopt},
      {DetailText::tr("GPU"), value(values.gpu), level(values.gpu)},
      {DetailText::tr("Disk"), value(values.ssd), std::nullopt},
      {DetailText::tr("Battery"), value(values.battery), std::nullopt},
  };
}

void TemperatureDetail::apply(const DetailInputs& inputs) {
  rows_->setRows(rows(inputs.reading.temperatures, inputs.locale));
}

}  // namespace vesk
