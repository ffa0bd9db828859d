/*
 * Builds the processor page and refreshes it from readings. apply() samples load averages and
 * uptime, model() turns them and the inputs into plain display values, and apply() hands those to
 * the widgets made once in the constructor. Since model() touches no widget, its result can be
 * examined without a page. Missing readings travel as empty optionals or lists and end as the
 * absent mark, so rows stay in place when data is lacking.
 */
#include "App/System/Detail/CPUDetail.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "App/System/Detail/DetailSection.h"
#include "Shared/Style/DetailStyle.h"
#include "App/System/Detail/HistoryCharts.h"
#include "App/System/Detail/Ring.h"
#include "App/System/Detail/TopProcessesSection.h"
#include "Core/System/HardwareFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

// Limits belong to the higher band: 80 is already orange and 95 already red.
QColor temperatureColor(double celsius) {
  if (celsius < 80) return SystemColors::blue();
  if (celsius < 95) return SystemColors::orange();
  return SystemColors::red();
}

RingModel temperatureRing(const SystemReading& reading, const std::string& locale) {
  std::optional<double> t;
  if (reading.temperatures) t = reading.temperatures->cpu;
  // A missing or non-finite temperature gives an empty ring with the absent mark, so NaN never
  // reaches the division or the colour choice.
  if (!t || !std::isfinite(*t)) return {{{0, SystemColors::blue()}}, DetailText::absent()};
  // The ring is full at 110 °C: 55 fills half of it, and anything hotter than 110 stays at 1 while
  // the text keeps the real figure.
  return {{{std::min(*t / 110, 1.0), temperatureColor(*t)}}, DetailText::whole(*t, locale) + QStringLiteral("°C")};
}

RingModel usageRing(const SystemReading& reading, const std::string& locale) {
  if (!reading.cpu) return {{{0, DetailPalette::system()}, {0, DetailPalette::user()}}, DetailText::absent()};
  const auto& cpu = *reading.cpu;
  // System comes first, then user. Only the text is capped: 0.10 system and 0.25 user read as 35
  // percent, and a sum rounded slightly above 1 still reads as 100.
  return {{{cpu.system, DetailPalette::system()}, {cpu.user, DetailPalette::user()}},
          DetailText::percent(std::min(cpu.user + cpu.system, 1.0), locale)};
}

int totalCores(const HardwareInfo& hardware) {
  int total = 0;
  for (const auto& cluster : hardware.clusters) total += cluster.cores;
  return total;
}

RingModel loadRing(const std::vector<double>& averages, const HardwareInfo& hardware, const std::string& locale) {
  if (averages.empty() || !std::isfinite(averages[0])) return {{{0, SystemColors::blue()}}, DetailText::absent()};
  // Uses the one-minute average per core: a load of 6 on 8 cores fills 0.75 of the ring, a load of
  // 12 fills it whole while the text still shows 12. The lower bound of 1 avoids dividing by zero
  // when no clusters are known.
  const double fraction = std::min(averages[0] / std::max(totalCores(hardware), 1), 1.0);
  return {{{fraction, SystemColors::blue()}}, CPUDetail::loadText(averages[0], locale)};
}

// Lets a list that is too short, such as the empty one from a failed loadAverages(), show as
// absent instead of being read past its end.
std::optional<double> entry(const std::vector<double>& list, size_t index) {
  return index < list.size() ? std::optional<double>(list[index]) : std::nullopt;
}

}  // namespace

QWidget* ringRow(QWidget* left, QWidget* centre, QWidget* right) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(14, 0, 14, 0);
  // The layout gives each ring the row as its parent, so the row owns them. Centring vertically
  // lines up rings of different sizes.
  layout->addWidget(left, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addWidget(centre, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addWidget(right, 0, Qt::AlignVCenter);
  return row;
}

// Widgets start empty and get their content from the first apply(). The members are plain
// pointers; ownership lies with the Qt parents the widgets receive when placed.
CPUDetail::CPUDetail(QWidget* parent)
    : MetricContent(parent),
      temperature_(new Ring({}, {}, 52, 6)),
      usage_(new Ring({}, {}, 72, 8)),
      load_(new Ring({}, {}, 52, 6)),
      chart_(new UsageAreaChart(SystemColors::blue(), UsageAreaChart::Domain{0, 1}, 60)),
      cores_(new CoreBars),
      details_(new RowList),
      loadAverage_(new RowList),
      hardware_(new RowList) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  stack->addWidget(ringRow(temperature_, usage_, load_));
  auto* history = new DetailSection("Usage history");
  history->add(chart_);
  history->add(cores_);
  stack->addWidget(history);
  auto* details = new DetailSection("Details");
  details->add(details_);
  stack->addWidget(details);
  auto* loadAverage = new DetailSection("Load average");
  loadAverage->add(loadAverage_);
  stack->addWidget(loadAverage);
  auto* hardware = new DetailSection("Hardware");
  hardware->add(hardware_);
  stack->addWidget(hardware);
  // Not kept in a member: apply() never feeds this section.
  stack->addWidget(new TopProcessesSection);
}

QColor CPUDetail::clusterColor(size_t index) {
  switch (std::min<size_t>(index, 2)) {
    case 0: return SystemColors::orange();
    case 1: return SystemColors::indigo();
    default: return SystemColors::teal();
  }
}

QString CPUDetail::loadText(std::optional<double> load, const std::string& locale) {
  return DetailText::decimal(load, 2, locale);
}

QString CPUDetail::uptimeText(double seconds, const std::string& locale) {
  // NaN, infinite, zero and negative inputs all become 0, and fractions of a second are cut off.
  const long long total = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
  // The text changes once a minute, but the open detail asks every 2 seconds, and ICU loads
  // the locale's unit data for every new formatter: the last answer is kept.
  struct Last {
    long long minutes = -1;
    std::string locale;
    QString text;
  };
  thread_local Last last;
  // For 93784.7 seconds the total is 93784 and the key is minute 1563, so calls within that minute
  // reuse the text unless the locale differs. The initial -1 can't match because the total is
  // never negative.
  if (last.minutes == total / 60 && last.locale == locale) return last.text;
  const std::string text = LocaleFormat::leadingUnitsWide(std::chrono::seconds(total), locale);
  last = {total / 60, locale, text.empty() ? DetailText::absent() : DetailText::fromStd(text)};
  return last.text;
}

std::vector<double> CPUDetail::loadAverages() {
  double values[3];
  // getloadavg may deliver fewer samples than asked for, or -1 on failure; a partial answer is
  // discarded, so the values are never read uninitialised.
  if (getloadavg(values, 3) != 3) return {};
  return {values[0], values[1], values[2]};
}

double CPUDetail::uptimeSeconds() {
  timespec now{};
  // CLOCK_BOOTTIME also counts time spent suspended, which CLOCK_MONOTONIC leaves out on Linux.
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

CPUDetail::Model CPUDetail::model(const DetailInputs& inputs, const std::vector<double>& loadAverages,
                                  double uptimeSeconds) {
  const auto& reading = inputs.reading;
  const auto& hardware = inputs.hardware;
  const auto& locale = inputs.locale;
  Model model;
  model.temperature = temperatureRing(reading, locale);
  model.usage = usageRing(reading, locale);
  model.load = loadRing(loadAverages, hardware, locale);
  model.history = inputs.historyOf(SystemMetric::cpu);
  if (reading.cpu && !reading.cpu->perCore.empty()) {
    model.coreValues = reading.cpu->perCore;
    // Bars take the colour of the cluster their CPU belongs to. A negative index would turn into a
    // huge size_t, which clusterColor() clamps to teal.
    for (int cluster : hardware.clusterIndexByCPU()) model.coreColors.push_back(clusterColor(static_cast<size_t>(cluster)));
  }

  std::optional<double> user, system, idle;
  if (reading.cpu) {
    user = reading.cpu->user;
    system = reading.cpu->system;
    // With 0.10 system and 0.25 user, idle is 0.65; the cap keeps it from going below zero when
    // the two add up to more than 1.
    idle = 1 - std::min(*user + *system, 1.0);
  }
  model.details = {{DetailText::tr("System"), DetailText::percent(system, locale), DetailPalette::system()},
                   {DetailText::tr("User"), DetailText::percent(user, locale), DetailPalette::user()},
                   {DetailText::tr("Idle"), DetailText::percent(idle, locale), DetailPalette::idle()}};
  const auto loads = hardware.clusterLoads(reading.cpu ? reading.cpu->perCore : std::vector<double>{});
  for (size_t i = 0; i < hardware.clusters.size(); ++i) {
    // Without a reading or a load for this cluster, its row still appears with the absent mark, so
    // the list keeps its length between updates.
    const std::optional<double> clusterLoad = i < loads.size() ? loads[i] : std::nullopt;
    model.details.push_back({DetailText::fromStd(HardwareFormat::clusterName(hardware.clusters[i].name)),
                             DetailText::percent(clusterLoad, locale), clusterColor(i)});
  }
  model.details.push_back({DetailText::tr("Uptime"), uptimeText(uptimeSeconds, locale), std::nullopt});

  const char* periods[] = {"1 minute", "5 minutes", "15 minutes"};
  for (size_t i = 0; i < 3; ++i) {
    model.loadAverage.push_back({DetailText::tr(periods[i]), loadText(entry(loadAverages, i), locale), std::nullopt});
  }

  model.hardware = {{DetailText::tr("Model"), DetailText::fromStd(hardware.chip), std::nullopt},
                    {DetailText::tr("Cores"), DetailText::fromStd(LocaleFormat::integer(totalCores(hardware), locale)), std::nullopt}};
  for (size_t i = 0; i < hardware.clusters.size(); ++i) {
    const auto& cluster = hardware.clusters[i];
    if (cluster.name.empty()) {
      // One kind of core: "Cores" has their number already; what is left is how fast they go.
      if (cluster.maxMHz)
        model.hardware.push_back({DetailText::tr("Maximum frequency"),
                                  DetailText::fromStd(HardwareFormat::frequency(*cluster.maxMHz, locale)), std::nullopt});
      continue;
    }
    // Gives the core count alone, or count and top frequency when that is known, as in "8 cores,
    // up to" followed by the frequency. The row's colour matches the same cluster's load row and
    // core bars.
    std::string value = LocaleFormat::plural(cluster.cores, localized("%lld core"), localized("%lld cores"), locale);
    if (cluster.maxMHz)
      value = LocaleFormat::fill(localized("%@, up to %@"), {value, HardwareFormat::frequency(*cluster.maxMHz, locale)});
    model.hardware.push_back(
        {DetailText::fromStd(HardwareFormat::clusterName(cluster.name)), DetailText::fromStd(value), clusterColor(i)});
  }
  return model;
}

void CPUDetail::apply(const DetailInputs& inputs) {
  const Model next = model(inputs, loadAverages(), uptimeSeconds());
  temperature_->set(next.temperature.segments, next.temperature.text);
  usage_->set(next.usage.segments, next.usage.text);
  load_->set(next.load.segments, next.load.text);
  chart_->setValues(next.history);
  cores_->set(next.coreValues, next.coreColors);
  // Hides the bars when there are no per-core values, and shows them again once a later reading
  // has some.
  cores_->setVisible(!next.coreValues.empty());
  details_->setRows(next.details);
  loadAverage_->setRows(next.loadAverage);
  hardware_->setRows(next.hardware);
}

}  // namespace vesk
