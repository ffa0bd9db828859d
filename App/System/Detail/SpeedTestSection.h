#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "App/System/Detail/RowList.h"
#include "App/System/SpeedTest.h"

class QLabel;
class QPushButton;

namespace vesk {

// What the speed-test group shows: running or not, the last result, how the last run failed.
struct SpeedTestState {
  bool isRunning = false;
  std::optional<SpeedTestResult> result;
  std::optional<Http::Error::Kind> failure;  // the last run's, none when it measured

  void started();
  // A new result replaces the old one; no result keeps it and notes the run's failure.
  void finished(SpeedTest::Outcome outcome);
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
  static bool showsFailure(const SpeedTestState& state) { return !state.result && state.failure; }
  // Why the last run failed, in the words of the other network errors.
  static QString failureText(Http::Error::Kind failure);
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
  QLabel* failure_;
  QPushButton* button_;
};

}  // namespace vesk
