#pragma once
#include <QWidget>
#include <optional>
#include <vector>

#include "App/System/Detail/DetailInputs.h"
#include "App/System/Detail/HandoffButtons.h"
#include "Core/Insights/Insight.h"
#include "Core/System/ConnectionState.h"
#include "Core/System/ProcessUsage.h"

class QLabel;

namespace vesk {


// One finding: a severity symbol, the title and the wrapped detail.
class InsightRow : public QWidget {
  Q_OBJECT
 public:
  explicit InsightRow(Insight insight, QWidget* parent = nullptr);
  // Blue "i" for info, orange triangle for warning, red octagon for critical.
  static QColor symbolColor(Insight::Severity severity);
  const Insight& insight() const { return insight_; }
  // Shows another finding in the same row.
  void set(Insight insight);

 private:
  Insight insight_;
  QWidget* symbol_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
};

// The "Insights" block of a detail: the findings for the current sample (or "Everything looks
// fine"), then the hand-off buttons.
class InsightsSection : public QWidget {
  Q_OBJECT
 public:
  InsightsSection(SystemMetric metric, HandoffButtons::Dependencies handoff, QWidget* parent = nullptr);

  // The watchdog's verdict only while connection alerts are on.
  static std::optional<ConnectionState> connection(bool alertsEnabled, const ConnectionState& state);

  void set(const DetailInputs& inputs, const std::optional<std::vector<ProcessUsage>>& processes,
           const std::optional<ConnectionState>& connection);
  const std::vector<Insight>& insights() const { return insights_; }
  bool showsAllFine() const;
  HandoffButtons* handoff() const { return handoff_; }

 private:
  SystemMetric metric_;
  std::vector<Insight> insights_;
  QWidget* allFine_;
  QWidget* rows_;
  HandoffButtons* handoff_;
};

}  // namespace vesk
