#pragma once
// What each metric's detail popover shows with live readings of this machine, checked on the
// open view's widget tree. Shared by the offscreen test and the one on a real tray.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

#include "App/System/Detail/DetailSection.h"
#include "App/System/Detail/InfoRow.h"
#include "App/System/Detail/InsightsSection.h"
#include "App/System/Detail/MetricDetailView.h"

namespace vesk::test {

// How long a test that opens every detail may wait in all for their samples before calling it a
// hang: well under CTest's 120 s, so the test says which detail it waited for. Only a guard:
// each wait ends with the sample itself, which a loaded machine can keep many seconds.
inline constexpr std::chrono::seconds kDetailHangGuard{90};

struct DetailExpectation {
  SystemMetric metric;
  QString title;
  std::vector<QString> sections;
  std::vector<QString> rows;
};

inline const std::vector<DetailExpectation>& liveDetailExpectations() {
  static const std::vector<DetailExpectation> expectations = {
      {SystemMetric::cpu, "Processor", {"INSIGHTS", "USAGE HISTORY", "DETAILS", "LOAD AVERAGE", "HARDWARE", "TOP PROCESSES"},
       {"System", "User", "Idle", "Uptime", "1 minute", "Model", "Cores"}},
      {SystemMetric::gpu, "Graphics", {"INSIGHTS", "USAGE HISTORY", "DETAILS", "TOP PROCESSES"},
       {"Model", "Cores", "Utilization"}},
      {SystemMetric::memory, "Memory", {"INSIGHTS", "USAGE HISTORY", "DETAILS", "TOP PROCESSES"},
       {"Used", "Anonymous memory", "Kernel", "Free", "Cached files", "Swap used", "Memory pressure"}},
      {SystemMetric::disk, "Disk", {"INSIGHTS", "TOP PROCESSES"}, {}},
      {SystemMetric::network, "Network",
       {"INSIGHTS", "USAGE HISTORY", "CONNECTIVITY HISTORY", "CONNECTION", "INTERFACE", "ADDRESS", "SPEED TEST",
        "TOP PROCESSES"},
       {"Total uploaded", "Total downloaded", "Latency", "Jitter", "Interface", "Physical address", "Local IP",
        "Public IP"}},
      {SystemMetric::temperature, "Temperature", {"INSIGHTS", "SENSORS"},
       {"CPU (hottest core)", "CPU (average)", "GPU", "Disk", "Battery"}},
  };
  return expectations;
}

// A ready view shows the metric's title, its sections and rows, and insights or "all fine".
inline void expectDetailShows(MetricDetailView* view, const DetailExpectation& expected) {
  const char* metric = rawName(expected.metric).data();
  EXPECT_EQ(view->metric(), expected.metric) << metric;
  EXPECT_FALSE(view->isShowingSpinner()) << metric;
  EXPECT_EQ(view->width(), MetricDetailView::kWidth) << metric;
  const auto labels = view->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == expected.title; }))
      << metric;
  std::set<QString> titles;
  for (auto* section : view->findChildren<DetailSection*>())
    if (section->isVisibleTo(view)) titles.insert(section->title());
  for (const auto& section : expected.sections) EXPECT_TRUE(titles.count(section)) << metric << ": " << section.toStdString();
  std::set<QString> rows;
  for (auto* row : view->findChildren<InfoRow*>())
    if (row->isVisibleTo(view)) rows.insert(row->label());
  for (const auto& row : expected.rows) EXPECT_TRUE(rows.count(row)) << metric << ": " << row.toStdString();
  EXPECT_EQ(view->insights()->insights().empty(), view->insights()->showsAllFine()) << metric;
}

// Sampled pixels (every third row and column) that differ from the top-left corner's: how
// much besides the background is drawn.
inline int drawnPixels(const QImage& image) {
  const QRgb background = image.pixel(1, 1);
  int differing = 0;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) differing += image.pixel(x, y) != background;
  return differing;
}

}  // namespace vesk::test
