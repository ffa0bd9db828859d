#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "Core/System/MetricMath.h"
#include "Platform/Clock.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk {

class Defaults;

// Measures latency by timing TCP connects to a public resolver and fetches the machine's
// public address from an echo service (cached for 10 minutes). Both endpoints are settings:
//   "latencyProbeHost"  numeric IP address, connected to on port 443 (default 1.1.1.1)
//   "publicIPEchoURL"   HTTPS URL answering a GET with the caller's address as plain text
//                       (default https://api.ipify.org)
// The blocking calls are thread-safe; the *Async forms run them on the probe's workers and
// call back on the main thread while the probe lives.
class NetworkProbe {
 public:
  static constexpr const char* kLatencyHostKey = "latencyProbeHost";
  static constexpr const char* kPublicIPURLKey = "publicIPEchoURL";
  static constexpr const char* kDefaultLatencyHost = "1.1.1.1";
  static constexpr const char* kDefaultPublicIPURL = "https://api.ipify.org";
  static constexpr int kLatencyPort = 443;

  struct Dependencies {
    // One timed connect in milliseconds, none when it failed within `timeout`.
    std::function<std::optional<double>(const std::string& host, int port, std::chrono::milliseconds timeout,
                                        std::stop_token)> connect;
    // One GET: the body when the status was 200, none on any failure.
    std::function<std::optional<std::string>(const std::string& url, std::chrono::milliseconds timeout,
                                             std::stop_token)> fetch;
    std::function<void(std::chrono::nanoseconds, std::stop_token)> sleep;
    std::shared_ptr<const Clock> clock;
    std::function<std::string()> latencyHost;
    std::function<std::string()> publicIPURL;

    // Real connects, fetches and pauses on `clock`, with the endpoints read from `defaults`.
    static Dependencies forThisMachine(const Defaults& defaults, std::shared_ptr<const Clock> clock);
  };

  explicit NetworkProbe(Dependencies dependencies);
  ~NetworkProbe();

  // `samples` timed connects with a 0.15 s pause after each; the mean and jitter of those that
  // succeeded, none when none did (or samples is 0).
  std::optional<LatencyMath::Summary> latency(int samples, std::stop_token stop = {});
  std::optional<std::string> publicIPAddress(std::stop_token stop = {});
  std::string latencyHost() const;

  void latencyAsync(int samples, std::function<void(std::optional<LatencyMath::Summary>)> done);
  void publicIPAddressAsync(std::function<void(std::optional<std::string>)> done);

 private:
  Dependencies dependencies_;
  std::mutex lock_;
  std::optional<std::pair<Clock::Date, std::string>> publicIP_;
  // Last, so they are joined before what their work uses goes.
  BackgroundWork latencyWork_{"app.halvendrik.Vesk.latency"};
  BackgroundWork addressWork_{"app.halvendrik.Vesk.public-ip"};
};

}  // namespace vesk
