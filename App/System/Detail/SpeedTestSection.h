#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "App/System/Detail/RowList.h"
#include "App/System/SpeedTest.h"

class QPushButton;

namespace vesk {

// What the speed-test group shows: running or not, the last result, whether the last run failed.
struct SpeedTestState {
  bool isRunning = false;
  std::optional<SpeedTestResult> result;
  bool failed = false;

  void started();
  // A new result replaces the old one; no result keeps it and marks the run failed.
  void finished(std::optional<SpeedTestResult> next);
  // A cancelled run ends the progress line and changes nothing else.
  void cancelled();
  bool operator==(const SpeedTestState&) const = default;
};

// The "Speed test" group of the network detail: a button that runs one measurement, a progress
// line while it runs, then the throughput, responsiveness and idle latency.
class SpeedTestSection : public QWidget {
  Q_OBJECT
 public:
  using Start = SpeedTest::Start;

  SpeedTestSection(std::string locale, Start start, QWidget* parent = nullptr);

  static std::vector<RowModel> rows(const SpeedTestState& state, const std::string& locale);
  // The failure text shows only when no earlier result is on screen.
  static bool showsFailure(const SpeedTestState& state) { return !state.result && state.failed; }
  static QString buttonText(const SpeedTestState& state);

  void run();
  // Ends a running measurement (the section leaves the screen).
  void cancel();
  const SpeedTestState& state() const { return state_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();

  std::string locale_;
  SpeedTestState state_;
  Start start_;
  std::unique_ptr<SpeedTest::Running> measurement_;
  RowList* rows_;
  QWidget* failure_;
  QPushButton* button_;
};

}  // namespace vesk
