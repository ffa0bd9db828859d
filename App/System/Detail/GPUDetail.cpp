/*
 * Shows GPU load as up to three rings, a usage history chart and a table of details. The
 * constructor lays out empty widgets; on each new set of inputs apply has model compute ring
 * contents and table rows, then hands them over. Values that may be missing are treated in two
 * ways: the main ring and some rows stay and show the absent mark, while the side rings and the
 * other rows drop out.
 */
#include "App/System/Detail/GPUDetail.h"

#include <QVBoxLayout>
#include <cmath>

#include "App/System/Detail/DetailSection.h"
#include "Shared/Style/DetailStyle.h"
#include "App/System/Detail/HistoryCharts.h"
#include "App/System/Detail/Ring.h"
#include "App/System/Detail/TopProcessesSection.h"
#include "Core/System/HardwareFormat.h"
#include "Core/Text/LocaleFormat.h"

namespace vesk {
namespace {

RingModel utilizationRing(std::optional<double> fraction, const std::string& locale) {
  // A missing or non-finite value gives an empty ring with the absent mark, so the ring keeps its
  // place. A value such as 0.42 gives one segment of 0.42 in its level's colour, with the
  // percentage as text.
  if (!fraction || !std::isfinite(*fraction)) return {{{0, SystemColors::blue()}}, DetailText::absent()};
  return {{{*fraction, GPUDetail::utilizationColor(*fraction)}}, DetailText::percent(*fraction, locale)};
}

}  // namespace

GPUDetail::GPUDetail(QWidget* parent)
    : MetricContent(parent),
      renderer_(new Ring({}, {}, 52, 6)),
      device_(new Ring({}, {}, 72, 8)),
      tiler_(new Ring({}, {}, 52, 6)),
      chart_(new UsageAreaChart(SystemColors::blue(), UsageAreaChart::Domain{0, 1}, 60)),
      details_(new RowList) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  // Renderer, device, tiler: the device ring sits in the middle, and model lists its rings in the
  // same order.
  stack->addWidget(ringRow(renderer_, device_, tiler_));
  auto* history = new DetailSection("Usage history");
  history->add(chart_);
  stack->addWidget(history);
  auto* details = new DetailSection("Details");
  details->add(details_);
  stack->addWidget(details);
  stack->addWidget(new TopProcessesSection);
}

QColor GPUDetail::utilizationColor(double fraction) { return DetailPalette::forLevel(fractionLevel(fraction)); }

GPUDetail::Model GPUDetail::model(const DetailInputs& inputs) {
  const auto& gpu = inputs.reading.gpuDetail;
  const auto& hardware = inputs.hardware;
  const auto& locale = inputs.locale;
  // All three stay empty when there is no GPU reading, and the code below then treats them as
  // values that are missing one by one.
  std::optional<double> device, renderer, tiler;
  if (gpu) {
    device = gpu->device;
    renderer = gpu->renderer;
    tiler = gpu->tiler;
  }
  // A side ring exists only if its value does. A value that is present but not finite still gives
  // a ring, which then carries the absent mark.
  const auto sideRing = [&](std::optional<double> fraction) -> std::optional<RingModel> {
    if (!fraction) return std::nullopt;
    return utilizationRing(fraction, locale);
  };
  // These values are matched by position, so a change to the order of Model's fields has to be
  // repeated here.
  Model model{sideRing(renderer), utilizationRing(device, locale), sideRing(tiler),
              inputs.historyOf(SystemMetric::gpu), {}};
  // The model and core count rows are added in every case, with the absent mark when unknown; the
  // maximum frequency row below is left out instead.
  model.details.push_back(
      {DetailText::tr("Model"), hardware.gpuName ? DetailText::fromStd(*hardware.gpuName) : DetailText::absent(), std::nullopt});
  model.details.push_back({DetailText::tr("Cores"),
                           hardware.gpuCores ? DetailText::fromStd(LocaleFormat::integer(*hardware.gpuCores, locale)) : DetailText::absent(),
                           std::nullopt});
  if (hardware.gpuMaxMHz) {
    model.details.push_back({DetailText::tr("Max frequency"),
                             DetailText::fromStd(HardwareFormat::frequency(*hardware.gpuMaxMHz, locale)),
                             std::nullopt});
  }
  model.details.push_back({DetailText::tr("Utilization"), DetailText::percent(device, locale), std::nullopt});
  // The same condition as for the side rings, so a ring and its row appear together. With only a
  // device value of 0.37, the utilisation row is there and neither of these two is.
  if (renderer) {
    model.details.push_back({DetailText::tr("Renderer utilization"), DetailText::percent(renderer, locale), std::nullopt});
  }
  if (tiler) {
    model.details.push_back({DetailText::tr("Tiler utilization"), DetailText::percent(tiler, locale), std::nullopt});
  }
  if (inputs.reading.temperatures && inputs.reading.temperatures->gpu) {
    model.details.push_back({DetailText::tr("Temperature"),
                             DetailText::celsius(inputs.reading.temperatures->gpu, locale), std::nullopt});
  }
  return model;
}

void GPUDetail::apply(const DetailInputs& inputs) {
  const Model next = model(inputs);
  // The pairs hold pointers into next, which avoids copying the ring contents; next outlives the
  // loop.
  for (auto [ring, shown] : {std::pair{renderer_, &next.renderer}, std::pair{tiler_, &next.tiler}}) {
    ring->setVisible(shown->has_value());
    // A ring without a value is only hidden and keeps its last contents until a value returns.
    if (*shown) ring->set((*shown)->segments, (*shown)->text);
  }
  device_->set(next.device.segments, next.device.text);
  chart_->setValues(next.history);
  // The whole list is handed over each time, because the number of rows can differ from one
  // reading to the next.
  details_->setRows(next.details);
}

}  // namespace vesk
