/*
 * Runs a speed test on a button press and shows its outcome. SpeedTestState holds what is known,
 * and run(), the completion callback and cancel() each change it and then call refresh(), which
 * derives the widgets' contents from it. measurement_ holds the test in progress and is what
 * cancel() goes by. Hiding the section ends a running test.
 */
#include "App/System/Detail/SpeedTestSection.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/System/Detail/DetailInputs.h"
#include "App/System/Detail/DetailSection.h"
#include "Shared/Style/DetailStyle.h"

namespace vesk {

// Leaves the last result in place, so its rows stay on screen during the next run.
void SpeedTestState::started() {
  isRunning = true;
  failure.reset();
}

// A success replaces the result and clears the failure. A failure keeps the earlier result, so the
// state can hold both an old result and a new failure.
void SpeedTestState::finished(SpeedTest::Outcome outcome) {
  if (outcome.result) {
    result = std::move(outcome.result);
    failure.reset();
  } else {
    failure = outcome.failure;
  }
  isRunning = false;
}

// Sets no failure, so stopping a test is not reported as an error; an earlier result stays.
void SpeedTestState::cancelled() { isRunning = false; }

SpeedTestSection::SpeedTestSection(std::string locale, Start start, QWidget* parent)
    : QWidget(parent),
      locale_(std::move(locale)),
      start_(std::move(start)),
      rows_(new RowList),
      button_(new QPushButton) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  auto* section = new DetailSection("Speed test");
  auto* failure = new QLabel;
  // Shows the message literally, even if it contains characters that look like markup.
  failure->setTextFormat(Qt::PlainText);
  failure->setWordWrap(true);
  failure->setFont(DetailStyle::caption());
  QPalette palette = failure->palette();
  palette.setColor(QPalette::WindowText, SystemColors::red());
  failure->setPalette(palette);
  failure_ = failure;
  section->add(rows_);
  section->add(failure_);
  section->add(button_);
  stack->addWidget(section);
  connect(button_, &QPushButton::clicked, this, &SpeedTestSection::run);
  // Comes last because it touches all three widgets; it also gives the button its first text.
  refresh();
}

// Download and upload rows are present for any result, with the absent mark for a missing or
// non-finite rate. The other two appear only when measured, so a result that adds or loses one
// changes the labels and makes RowList rebuild.
std::vector<RowModel> SpeedTestSection::rows(const SpeedTestState& state, const std::string& locale) {
  if (!state.result) return {};
  const auto& result = *state.result;
  auto megabits = [&](std::optional<double> bits) {
    return bits && std::isfinite(*bits) ? DetailText::fromStd(SpeedTestParser::megabits(*bits, locale))
                                        : DetailText::absent();
  };
  std::vector<RowModel> rows{
      {DetailText::tr("Download"), megabits(result.downloadBitsPerSecond), DetailPalette::download()},
      {DetailText::tr("Upload"), megabits(result.uploadBitsPerSecond), DetailPalette::upload()}};
  if (result.responsivenessRPM) {
    rows.push_back({DetailText::tr("Responsiveness"), DetailText::whole(result.responsivenessRPM, locale) + " RPM", std::nullopt});
  }
  if (result.baseRTTMilliseconds) {
    rows.push_back({DetailText::tr("Idle latency"), DetailText::decimal(result.baseRTTMilliseconds, 1, locale) + " ms",
                    std::nullopt});
  }
  return rows;
}

QString SpeedTestSection::failureText(Http::Error::Kind failure) {
  switch (failure) {
    case Http::Error::Kind::cannotConnect: return DetailText::tr("The test server can't be reached.");
    case Http::Error::Kind::timedOut: return DetailText::tr("The test server took too long to answer.");
    case Http::Error::Kind::insecure: return DetailText::tr("A secure connection to the test server could not be made.");
    // Takes in the error kinds without a message of their own.
    default: return DetailText::tr("The speed test failed.");
  }
}

QString SpeedTestSection::buttonText(const SpeedTestState& state) {
  // Checked first, since an earlier result may still be there while a new test runs.
  if (state.isRunning) return DetailText::tr("Measuring\u2026 (about 20 s)");
  return DetailText::tr(state.result ? "Run again" : "Run speed test");
}

void SpeedTestSection::run() {
  // Keeps a second call from replacing the measurement in progress; the button is disabled
  // meanwhile as well.
  if (state_.isRunning) return;
  // The running state is set and shown before start_ is called, so the outcome is applied on top
  // of it.
  state_.started();
  refresh();
  measurement_ = start_([this](SpeedTest::Outcome outcome) {
    state_.finished(std::move(outcome));
    measurement_.reset();
    refresh();
  });
}

void SpeedTestSection::cancel() {
  // Nothing is running, so hiding an idle section leaves the state and widgets alone.
  if (!measurement_) return;
  measurement_->cancel();
  measurement_.reset();
  state_.cancelled();
  refresh();
}

void SpeedTestSection::hideEvent(QHideEvent*) { cancel(); }

void SpeedTestSection::refresh() {
  rows_->setRows(rows(state_, locale_));
  // Without a result the empty list is hidden as well, so that it takes no space in the layout.
  rows_->setVisible(state_.result.has_value());
  failure_->setVisible(showsFailure(state_));
  if (state_.failure) failure_->setText(failureText(*state_.failure));
  button_->setText(buttonText(state_));
  button_->setEnabled(!state_.isRunning);
}

}  // namespace vesk
