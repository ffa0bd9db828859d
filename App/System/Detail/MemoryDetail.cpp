/*
 * Turns a memory reading into a gauge, a ring, a history chart, a stacked bar and text rows.
 * model() derives the figures and texts from the inputs without touching a widget, and apply()
 * copies them into widgets that the constructor built once. The ring and the bar show the same
 * three segments.
 */
#include "App/System/Detail/MemoryDetail.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "App/System/Detail/DetailSection.h"
#include "Shared/Style/DetailStyle.h"
#include "App/System/Detail/HistoryCharts.h"
#include "App/System/Detail/PressureGauge.h"
#include "App/System/Detail/Ring.h"
#include "App/System/Detail/TopProcessesSection.h"

namespace vesk {

// What depends on a memory reading sits inside memoryItems_, so apply() can hide it in one step
// while the process section beside it stays.
MemoryDetail::MemoryDetail(QWidget* parent)
    : MetricContent(parent),
      memoryItems_(new QWidget),
      gauge_(new PressureGauge),
      ring_(new Ring({}, {}, 72, 8)),
      chart_(new UsageAreaChart(SystemColors::blue(), UsageAreaChart::Domain{0, 1}, 60)),
      usedRow_(new RowList),
      bar_(new StackedBar),
      rows_(new RowList) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  auto* items = new QVBoxLayout(memoryItems_);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(10);
  auto* gaugeRow = new QHBoxLayout;
  gaugeRow->addStretch(1);
  gaugeRow->addWidget(gauge_, 0, Qt::AlignVCenter);
  gaugeRow->addStretch(1);
  gaugeRow->addWidget(ring_, 0, Qt::AlignVCenter);
  gaugeRow->addStretch(1);
  items->addLayout(gaugeRow);
  auto* history = new DetailSection("Usage history");
  history->add(chart_);
  items->addWidget(history);
  auto* details = new DetailSection("Details");
  details->add(usedRow_);
  details->add(bar_);
  details->add(rows_);
  items->addWidget(details);
  stack->addWidget(memoryItems_);
  // No pointer is kept: MetricDetailView finds this section among its descendants and gives it the
  // feed.
  stack->addWidget(new TopProcessesSection);
}

std::vector<RingSegment> MemoryDetail::usedSegments(const MemoryUsage& memory) {
  // Dividing by 1 when the total is 0 keeps the shares finite instead of infinite or NaN.
  const double whole = memory.total == 0 ? 1.0 : static_cast<double>(memory.total);
  return {{static_cast<double>(memory.app) / whole, DetailPalette::appMemory()},
          {static_cast<double>(memory.wired) / whole, DetailPalette::wiredMemory()},
          {static_cast<double>(memory.compressed) / whole, DetailPalette::compressedMemory()}};
}

MemoryDetail::Model MemoryDetail::model(const DetailInputs& inputs) {
  Model model;
  if (!inputs.reading.memory) return model;
  const auto& memory = *inputs.reading.memory;
  const auto& locale = inputs.locale;
  // Saturating sum: counters near the top of the range must not wrap around.
  uint64_t used = memory.app;
  for (uint64_t part : {memory.wired, memory.compressed}) {
    // Compares with the room left before adding, as the sum itself could wrap. With used at
    // UINT64_MAX - 5, a part of 10 exceeds the 5 left and the result stays at UINT64_MAX.
    used = part > UINT64_MAX - used ? UINT64_MAX : used + part;
  }
  // The parts may add up to more than the total, where an unsigned subtraction would wrap to a
  // huge number. With a total of 16 and 18 used, free is 0.
  const uint64_t free = used > memory.total ? 0 : memory.total - used;
  const double usedFraction =
      memory.total == 0 ? 0 : std::min(static_cast<double>(used) / static_cast<double>(memory.total), 1.0);
  model.hasMemory = true;
  model.pressure = memory.pressure;
  model.level = memory.pressureLevel;
  // Only the text uses the capped fraction: 18 used of 16 reads as 100 percent, while the segments
  // add up to 1.125.
  model.used = {usedSegments(memory), DetailText::percent(usedFraction, locale)};
  model.history = inputs.historyOf(SystemMetric::memory);
  model.usedRow = {DetailText::tr("Used"),
                   DetailText::bytes(used, locale) + QStringLiteral(" / ") + DetailText::bytes(memory.total, locale),
                   std::nullopt};
  model.bar = model.used.segments;
  model.rows = {
      {DetailText::tr("Anonymous memory"), DetailText::bytes(memory.app, locale), DetailPalette::appMemory()},
      {DetailText::tr("Kernel"), DetailText::bytes(memory.wired, locale), DetailPalette::wiredMemory()},
  };
  // Without zram or zswap there is no compressed memory to speak of, not "zero" of it.
  if (memory.compresses) {
    model.rows.push_back(
        {DetailText::tr("Compressed"), DetailText::bytes(memory.compressed, locale), DetailPalette::compressedMemory()});
  }
  model.rows.insert(model.rows.end(), {
      {DetailText::tr("Free"), DetailText::bytes(free, locale), DetailPalette::freeMemory()},
      {DetailText::tr("Cached files"), DetailText::bytes(memory.cached, locale), std::nullopt},
      {DetailText::tr("Swap used"), DetailText::bytes(memory.swapUsed, locale), std::nullopt},
      {DetailText::tr("Memory pressure"), DetailText::percent(memory.pressure, locale), std::nullopt},
  });
  return model;
}

void MemoryDetail::apply(const DetailInputs& inputs) {
  const Model next = model(inputs);
  memoryItems_->setVisible(next.hasMemory);
  // The widgets keep their last values here; they are hidden with memoryItems_ until a reading
  // returns.
  if (!next.hasMemory) return;
  gauge_->set(next.pressure, next.level);
  ring_->set(next.used.segments, next.used.text);
  chart_->setValues(next.history);
  usedRow_->setRows({next.usedRow});
  bar_->setSegments(next.bar);
  rows_->setRows(next.rows);
}

}  // namespace vesk
