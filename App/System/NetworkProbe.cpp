/*
 * Times TCP connects to one host and fetches the machine's public address, reaching the network,
 * the clock and the pauses through functions handed in at construction. The blocking calls do the
 * work and pass their stop token down to each connect, pause and fetch; the async forms run those
 * same calls on a worker for each kind. The calls change one piece of state, the cached address,
 * and the lock guards it.
 */
#include "App/System/NetworkProbe.h"


#include "Platform/Defaults.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StoppableSleep.h"
#include "Platform/Utf8.h"
#include "Platform/System/TcpConnect.h"

namespace vesk {
namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(2);
constexpr auto kPause = std::chrono::milliseconds(150);
constexpr auto kFetchTimeout = std::chrono::seconds(5);
constexpr auto kCacheLifetime = std::chrono::seconds(600);

// Only Http::Error becomes none here; another exception would leave the function. The one timeout
// bounds both the connect and the request.
std::optional<std::string> realFetch(const std::string& url, std::chrono::milliseconds timeout, std::stop_token stop) {
  try {
    Http::Request request{.url = url, .timeout = timeout, .connectTimeout = timeout, .maxResponseBytes = 4096};
    auto response = Http::perform(request, stop);
    if (response.status != 200) return std::nullopt;
    return std::move(response.body);
  } catch (const Http::Error&) {
    return std::nullopt;
  }
}

std::string trimmed(const std::string& text) {
  constexpr const char* kSpace = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

NetworkProbe::Dependencies NetworkProbe::Dependencies::forThisMachine(const Defaults& defaults,
                                                                     std::shared_ptr<const Clock> clock) {
  Dependencies dependencies;
  dependencies.connect = TcpConnect::timedConnect;
  dependencies.fetch = realFetch;
  dependencies.sleep = StoppableSleep::sleep;
  dependencies.clock = std::move(clock);
  // The setting is read at each call, so a change counts from the next measurement. The reference
  // means `defaults` must outlive these dependencies.
  dependencies.latencyHost = [&defaults] {
    const auto host = defaults.stringValue(kLatencyHostKey);
    // A name would add a lookup to every timed connect: numeric addresses only.
    return host && TcpConnect::isNumericAddress(*host) ? *host : std::string(kDefaultLatencyHost);
  };
  dependencies.publicIPURL = [&defaults] {
    const auto url = defaults.stringValue(kPublicIPURLKey);
    // The address is fetched over HTTPS only.
    return url && url->starts_with("https://") ? *url : std::string(kDefaultPublicIPURL);
  };
  return dependencies;
}

NetworkProbe::NetworkProbe(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

NetworkProbe::~NetworkProbe() = default;

std::string NetworkProbe::latencyHost() const { return dependencies_.latencyHost(); }

std::optional<LatencyMath::Summary> NetworkProbe::latency(int samples, std::stop_token stop) {
  std::vector<double> times;
  // Read once, so a setting changed midway cannot mix two hosts in one summary.
  const std::string host = latencyHost();
  for (int attempt = 0; attempt < samples && !stop.stop_requested(); ++attempt) {
    if (const auto ms = dependencies_.connect(host, kLatencyPort, kConnectTimeout, stop)) times.push_back(*ms);
    dependencies_.sleep(kPause, stop);
  }
  return LatencyMath::summary(times);
}

std::optional<std::string> NetworkProbe::publicIPAddress(std::stop_token stop) {
  {
    // The lock is dropped before the fetch, so a slow server does not block a caller. Two callers
    // that both find the cache stale may both fetch; the last to store wins.
    std::lock_guard guard(lock_);
    if (publicIP_ && dependencies_.clock->now() - publicIP_->first < kCacheLifetime) return publicIP_->second;
  }
  const auto body = dependencies_.fetch(dependencies_.publicIPURL(), kFetchTimeout, stop);
  std::lock_guard guard(lock_);
  // An expired address still serves when the fetch fails or its answer is implausible. Its date
  // stays old, so the next call tries again.
  auto cached = publicIP_ ? std::optional<std::string>(publicIP_->second) : std::nullopt;
  if (!body) return cached;
  const std::string text = trimmed(Utf8::repaired(*body));
  if (!LatencyMath::isPlausibleIPAddress(text)) return cached;
  publicIP_ = {dependencies_.clock->now(), text};
  return text;
}

void NetworkProbe::latencyAsync(int samples, std::function<void(std::optional<LatencyMath::Summary>)> done) {
  latencyWork_.run(nullptr, [this, samples](std::stop_token stop) { return latency(samples, stop); }, std::move(done));
}

void NetworkProbe::publicIPAddressAsync(std::function<void(std::optional<std::string>)> done) {
  addressWork_.run(nullptr, [this](std::stop_token stop) { return publicIPAddress(stop); }, std::move(done));
}

}  // namespace vesk
