#pragma once
#include <memory>
#include <optional>
#include <stop_token>

#include "Platform/Http/CurlLibrary.h"
#include "Platform/Http/HttpClient.h"

namespace vesk::Http {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl().multi_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// A new easy handle with the settings every request of ours shares: http and https only,
// TLS peer and host verified, no signals, no redirects (callers opt in).
EasyHandle newEasyHandle();
MultiHandle newMultiHandle();

// What a failed transfer's code means to the user: an unreachable server, a timeout, …
Error::Kind errorKind(CURLcode code);

// Drives the transfers of `multi`: after every wake-up (at least every `intervalMs`) calls
// `tick(running)`, which returns whether to go on. Returns false when `stop` ended it.
template <class Tick>
bool drive(CURLM* multi, std::stop_token stop, int intervalMs, Tick tick) {
  // Wakes curl_multi_poll the moment a stop is requested.
  std::stop_callback wake(stop, [multi] { curl().multi_wakeup(multi); });
  while (true) {
    if (stop.stop_requested()) return false;
    int running = 0;
    if (curl().multi_perform(multi, &running) != CURLM_OK) return true;
    if (!tick(running)) return true;
    curl().multi_poll(multi, nullptr, 0, intervalMs, nullptr);
  }
}

// Runs one transfer to its end on the calling thread. None when `stop` ended it.
std::optional<CURLcode> performOne(CURL* handle, std::stop_token stop);

}  // namespace vesk::Http
