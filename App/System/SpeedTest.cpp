/*
 * Turns a speed measurement into an outcome, blocking in run() or on a worker behind a handle. A
 * starter picks the server when a test begins, and start() builds the handle whose worker calls
 * run() and hands the outcome to the callback.
 */
#include "App/System/SpeedTest.h"

#include "Platform/Defaults.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk::SpeedTest {

std::string server(const Defaults& defaults) {
  auto value = defaults.stringValue(kServerKey);
  if (!value || !(value->starts_with("https://") || value->starts_with("http://"))) return kDefaultServer;
  while (value->ends_with('/')) value->pop_back();
  return *value;
}

Outcome run(const SpeedMeasurement::Options& options, std::stop_token stop) {
  const auto output = SpeedMeasurement::run(options, stop);
  if (!output.measurement) return {std::nullopt, output.failure};
  auto result = SpeedTestParser::result(*output.measurement);
  // Output without a usable rate keeps the measurement's own failure kind.
  if (!result) return {std::nullopt, output.failure};
  // Beside a result the kind is the default, so equal results compare as equal outcomes.
  return {std::move(result), Http::Error::Kind::failed};
}

namespace {

class Run final : public Running {
 public:
  Run(Done done, SpeedMeasurement::Options options) {
    // The options move into the task, which thus needs nothing from the caller's stack.
    work_.run(
        nullptr, [options = std::move(options)](std::stop_token stop) { return SpeedTest::run(options, stop); },
        std::move(done));
  }
  void cancel() override { work_.cancelAll(); }

 private:
  BackgroundWork work_{"app.halvendrik.Vesk.speed-test"};
};

}  // namespace

std::unique_ptr<Running> start(Done done, SpeedMeasurement::Options options) {
  return std::make_unique<Run>(std::move(done), std::move(options));
}

Start starter(const Defaults& defaults) {
  return [&defaults](Done done) {
    SpeedMeasurement::Options options;
    options.server = server(defaults);
    return start(std::move(done), std::move(options));
  };
}

}  // namespace vesk::SpeedTest
