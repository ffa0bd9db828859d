#include "App/System/SpeedTest.h"

#include <thread>

#include "Platform/Defaults.h"
#include "PlatformUI/MainThread.h"

namespace vesk::SpeedTest {

std::string server(const Defaults& defaults) {
  auto value = defaults.stringValue(kServerKey);
  if (!value || !(value->starts_with("https://") || value->starts_with("http://"))) return kDefaultServer;
  while (value->ends_with('/')) value->pop_back();
  return *value;
}

std::optional<SpeedTestResult> run(const SpeedMeasurement::Options& options, std::stop_token stop) {
  const auto output = SpeedMeasurement::run(options, stop);
  if (!output) return std::nullopt;
  return SpeedTestParser::result(*output);
}

std::optional<SpeedTestResult> run(std::stop_token stop) {
  SpeedMeasurement::Options options;
  options.server = server(Defaults::standard());
  return SpeedTest::run(options, stop);
}

namespace {

class Thread final : public Running {
 public:
  Thread(std::function<void(std::optional<SpeedTestResult>)> done, std::optional<SpeedMeasurement::Options> options)
      : alive_(std::make_shared<bool>(true)) {
    std::weak_ptr<bool> alive = alive_;
    thread_ = std::jthread([alive, done = std::move(done), options = std::move(options)](std::stop_token stop) {
      auto result = options ? SpeedTest::run(*options, stop) : SpeedTest::run(stop);
      if (stop.stop_requested()) return;
      MainThread::post(alive, [done, result](bool&) { done(result); });
    });
  }
  ~Thread() override { cancel(); }
  void cancel() override {
    alive_.reset();
    thread_.request_stop();
  }

 private:
  std::shared_ptr<bool> alive_;
  std::jthread thread_;
};

}  // namespace

std::unique_ptr<Running> start(std::function<void(std::optional<SpeedTestResult>)> done,
                               std::optional<SpeedMeasurement::Options> options) {
  return std::make_unique<Thread>(std::move(done), std::move(options));
}

}  // namespace vesk::SpeedTest
