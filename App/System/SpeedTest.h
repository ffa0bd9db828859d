#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "App/System/SpeedTestParser.h"
#include "Platform/Http/SpeedMeasurement.h"

namespace vesk {

class Defaults;

// The on-demand speed test of the network detail: our own measurement over HTTP against the
// server in the setting "speedTestServer" (a base URL serving /__down and /__up), read by
// SpeedTestParser. Every failure — server unreachable, cancelled, nothing measured — gives no
// result, with the kind of failure it was.
namespace SpeedTest {

inline constexpr const char* kServerKey = "speedTestServer";
inline constexpr const char* kDefaultServer = "https://speed.cloudflare.com";

// The server from the app's defaults; the built-in one when unset or not an http(s) URL.
std::string server(const Defaults& defaults);

// A finished test: the result, or none and the kind of failure that left none (`failed` when
// the server answered but nothing usable was measured).
struct Outcome {
  std::optional<SpeedTestResult> result;
  Http::Error::Kind failure = Http::Error::Kind::failed;
  bool operator==(const Outcome&) const = default;
};
using Done = std::function<void(Outcome)>;

// Blocks the calling thread (never the UI thread) for about 20 seconds.
Outcome run(const SpeedMeasurement::Options& options, std::stop_token stop = {});

// A test running on a thread of its own; destroying or cancelling it ends the measurement
// and drops its result.
class Running {
 public:
  virtual ~Running() = default;
  virtual void cancel() = 0;
};
// Starts a test; `done` runs on the main thread with the outcome unless cancelled first.
std::unique_ptr<Running> start(Done done, SpeedMeasurement::Options options);

using Start = std::function<std::unique_ptr<Running>(Done)>;
// Starts each test against the server `defaults` name at that moment; `defaults` outlives it.
Start starter(const Defaults& defaults);

}  // namespace SpeedTest
}  // namespace vesk
