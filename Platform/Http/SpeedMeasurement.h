#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

#include "Platform/Http/HttpClient.h"

namespace vesk::SpeedMeasurement {

// Measures the connection against a speed-test server that answers
//   GET  <server>/__down?bytes=N  with N bytes, and
//   POST <server>/__up            by reading the body,
// in three phases: idle round trips on a warm connection, then downloads and then uploads on
// parallel connections for a fixed time, with round-trip probes on a connection of their own
// while the load runs. Produces the JSON object the speed-test parser reads:
//   dl_throughput, ul_throughput   bits per second
//   responsiveness                 round trips per minute under load
//   base_rtt                       idle round trip, milliseconds
// A phase that moved nothing leaves its key out.
struct Options {
  std::string server;
  int idleProbes = 5;
  std::chrono::milliseconds loadDuration{8'000};  // each of download and upload
  int streams = 4;
  std::size_t downloadChunk = 25'000'000;
  std::size_t uploadChunk = 8'000'000;
  std::chrono::milliseconds connectTimeout{5'000};
  std::chrono::milliseconds idleTimeout{5'000};  // each idle round trip
};

// A run's JSON object, or none and why: the kind of the last transfer that failed (an
// unreachable server is cannotConnect), invalidRequest for a server that is no http(s) URL,
// cancelled when `stop` ended it, failed when the server answered but not as it should.
struct Outcome {
  std::optional<std::string> measurement;
  Http::Error::Kind failure = Http::Error::Kind::failed;
};

// No measurement when no idle round trip succeeded, the server is not an http(s) URL, or
// `stop` was triggered. Blocks the calling thread for about twice the load duration.
Outcome run(const Options& options, std::stop_token stop = {});

}  // namespace vesk::SpeedMeasurement
