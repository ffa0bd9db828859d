/*
 * Runs a speed test against one server and turns the transfers into a small JSON text. run()
 * checks the URL, then takes one Measurement through idle probes, a download load and an upload
 * load, looking for cancellation after each. In a load, several Streams and one probe share a
 * libcurl multi handle: the streams feed a single byte counter, the probe collects round trips,
 * and successful streams are started again until the deadline. A failed transfer leaves its kind
 * in the Measurement, which run() passes on as the reason.
 */
#include "Platform/Http/SpeedMeasurement.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <numeric>
#include <vector>

#include "Platform/Http/CurlSupport.h"
#include "Platform/Http/HttpClient.h"

namespace vesk::SpeedMeasurement {
namespace {

using Clock = std::chrono::steady_clock;

// Request sent to first response byte, in milliseconds: the round trip without the
// connection set-up.
std::optional<double> roundTrip(CURL* handle) {
  curl_off_t pretransfer = 0, firstByte = 0;
  if (Http::curl().easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK ||
      Http::curl().easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME_T, &firstByte) != CURLE_OK || firstByte < pretransfer) {
    return std::nullopt;
  }
  // libcurl gives both times in microseconds since the transfer began: 52,000 and 75,000 make 23.0
  // ms.
  return static_cast<double>(firstByte - pretransfer) / 1000.0;
}

// Sorts its own copy, so the caller's order stays. The list must not be empty, because n / 2 - 1
// would wrap. 12, 30, 14, 16 gives (14 + 16) / 2 = 15, so one slow probe hardly shifts the result.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long statusOf(CURL* handle) {
  // Stays 0 when no status has arrived, which callers comparing with 200 treat as no success.
  long status = 0;
  Http::curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Reporting the full size tells libcurl that the data was consumed; any smaller number would abort
// the transfer.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// One transfer of the load: downloads count the bytes of successful (200) answers as they
// arrive; uploads count what went out on the connection.
struct Stream {
  Http::EasyHandle handle;
  // Points at a local of load() that its streams share, so a Stream must not outlive that call.
  std::size_t* counter = nullptr;
  std::size_t uploadLeft = 0;
  bool uploading = false;
  // Tells load() at the end which uploads still have uncounted bytes; a completed one was already
  // added.
  bool active = false;  // added to the multi handle

  static size_t received(char*, size_t size, size_t count, void* context) {
    auto& stream = *static_cast<Stream*>(context);
    // The body of an error page is consumed but not counted, so it cannot pass for throughput.
    if (statusOf(stream.handle.get()) == 200) *stream.counter += size * count;
    return size * count;
  }
  // Supplies zeros until uploadLeft runs out; returning 0 then marks the end of the body.
  static size_t send(char* buffer, size_t size, size_t count, void* context) {
    auto& stream = *static_cast<Stream*>(context);
    const size_t bytes = std::min(size * count, stream.uploadLeft);
    std::memset(buffer, 0, bytes);
    stream.uploadLeft -= bytes;
    return bytes;
  }
  // Bytes of the current upload that went out on the connection.
  std::size_t sent() const {
    curl_off_t bytes = 0;
    Http::curl().easy_getinfo(handle.get(), CURLINFO_SIZE_UPLOAD_T, &bytes);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
  }
};

class Measurement {
 public:
  Measurement(const Options& options, std::stop_token stop) : options_(options), stop_(std::move(stop)) {}

  std::optional<double> idleRoundTrip() {
    auto handle = Http::newEasyHandle();
    // Asking for 0 bytes keeps the answer small, so the time measured is the round trip and not a
    // body. The handle keeps these options for each probe.
    configure(handle.get(), downURL(0), options_.idleTimeout);
    Http::curl().easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, discard);
    std::vector<double> trips;
    for (int i = 0; i < options_.idleProbes && !stop_.stop_requested(); ++i) {
      if (!runOne(handle.get())) continue;
      if (const auto trip = roundTrip(handle.get()); trip && statusOf(handle.get()) == 200) trips.push_back(*trip);
    }
    if (trips.empty()) return std::nullopt;
    return median(trips);
  }

  // Bytes per second moved while the load ran; none when nothing moved. Probe round trips
  // measured meanwhile are added to `loaded`.
  std::optional<double> load(bool upload, std::vector<double>& loaded) {
    auto multi = Http::newMultiHandle();
    std::size_t bytes = 0;
    std::vector<std::unique_ptr<Stream>> streams;
    for (int i = 0; i < options_.streams; ++i) {
      // Allocated on the heap because libcurl keeps the stream's address for its callbacks; the
      // address must not change when the vector grows.
      auto stream = std::make_unique<Stream>();
      stream->handle = Http::newEasyHandle();
      stream->counter = &bytes;
      stream->uploading = upload;
      start(*stream, multi.get());
      streams.push_back(std::move(stream));
    }
    auto probe = Http::newEasyHandle();
    configure(probe.get(), downURL(0), options_.idleTimeout);
    Http::curl().easy_setopt(probe.get(), CURLOPT_WRITEFUNCTION, discard);
    Http::curl().multi_add_handle(multi.get(), probe.get());

    const auto began = Clock::now();
    const auto deadline = began + options_.loadDuration;
    const bool finished = Http::drive(multi.get(), stop_, 100, [&](int) {
      int queued = 0;
      while (CURLMsg* message = Http::curl().multi_info_read(multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* done = message->easy_handle;
        // Result and status are read before the handle is removed, since libcurl's message does
        // not survive multi_remove_handle.
        const bool ok = message->data.result == CURLE_OK && statusOf(done) == 200;
        noteFailure(message->data.result);
        Http::curl().multi_remove_handle(multi.get(), done);
        if (done == probe.get()) {
          if (ok) {
            if (const auto trip = roundTrip(done)) loaded.push_back(*trip);
          }
          // The probe goes back in whether or not it succeeded, so one failure does not end the
          // sampling.
          Http::curl().multi_add_handle(multi.get(), probe.get());
          continue;
        }
        for (auto& stream : streams) {
          if (stream->handle.get() != done) continue;
          stream->active = false;
          // Must come before start(): a new transfer on the same handle resets libcurl's upload
          // count.
          if (upload && ok) bytes += stream->sent();
          // A stream that failed stays stopped; one that completed asks for more.
          if (ok) start(*stream, multi.get());
        }
      }
      return Clock::now() < deadline;
    });
    // Uses the time that really passed, because the loop ends at the first callback after the
    // deadline and not exactly on it.
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    for (auto& stream : streams) {
      // Uploads still running count what they have sent so far.
      if (upload && stream->active) bytes += stream->sent();
      // Handles leave the multi handle before their owners destroy them, as libcurl requires.
      Http::curl().multi_remove_handle(multi.get(), stream->handle.get());
    }
    Http::curl().multi_remove_handle(multi.get(), probe.get());
    if (!finished || bytes == 0 || seconds <= 0) return std::nullopt;
    // 100,000,000 bytes in 8 s give 12,500,000 bytes per second, which run() reports as
    // 100,000,000 bits.
    return static_cast<double>(bytes) / seconds;
  }

  bool cancelled() const { return stop_.stop_requested(); }
  // The kind of the last transfer that failed; `failed` while none did.
  Http::Error::Kind failure() const { return cancelled() ? Http::Error::Kind::cancelled : failure_; }

 private:
  std::string downURL(std::size_t bytes) const { return options_.server + "/__down?bytes=" + std::to_string(bytes); }

  void configure(CURL* handle, const std::string& url, std::chrono::milliseconds timeout) const {
    // libcurl copies string options, so a temporary URL is fine here.
    Http::curl().easy_setopt(handle, CURLOPT_URL, url.c_str());
    Http::curl().easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
    Http::curl().easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  }

  // Serves both the first start and each restart, so the handle must not be in the multi handle at
  // that moment. With the default options the limit is 8,000 + 5,000 = 13,000 ms.
  void start(Stream& stream, CURLM* multi) const {
    CURL* handle = stream.handle.get();
    // The load phase ends by time; a transfer's own limit only guards against a stalled server.
    const auto limit = options_.loadDuration + options_.connectTimeout;
    if (stream.uploading) {
      configure(handle, options_.server + "/__up", limit);
      stream.uploadLeft = options_.uploadChunk;
      Http::curl().easy_setopt(handle, CURLOPT_POST, 1L);
      Http::curl().easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options_.uploadChunk));
      Http::curl().easy_setopt(handle, CURLOPT_READFUNCTION, Stream::send);
      Http::curl().easy_setopt(handle, CURLOPT_READDATA, &stream);
      Http::curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
      // A header name without a value makes libcurl leave that header out, so an upload does not
      // pause for the server's go-ahead. libcurl does not copy the list; being static, it outlives
      // the transfers using it.
      static curl_slist* noExpect = Http::curl().slist_append(nullptr, "Expect:");
      Http::curl().easy_setopt(handle, CURLOPT_HTTPHEADER, noExpect);
    } else {
      configure(handle, downURL(options_.downloadChunk), limit);
      Http::curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, Stream::received);
      Http::curl().easy_setopt(handle, CURLOPT_WRITEDATA, &stream);
    }
    Http::curl().multi_add_handle(multi, handle);
    stream.active = true;
  }

  bool runOne(CURL* handle) {
    // An empty result carries no transfer code: nothing is noted, and the comparison below yields
    // false.
    const auto code = Http::performOne(handle, stop_);
    if (code) noteFailure(*code);
    return code == CURLE_OK;
  }

  void noteFailure(CURLcode code) {
    // Success does not clear an earlier failure. An answer with a wrong status is CURLE_OK here
    // and so leaves the kind as it was.
    if (code != CURLE_OK) failure_ = Http::errorKind(code);
  }

  // A reference: the Options given to run() must live as long as the Measurement, a local there.
  const Options& options_;
  std::stop_token stop_;
  Http::Error::Kind failure_ = Http::Error::Kind::failed;
};

}  // namespace

Outcome run(const Options& options, std::stop_token stop) {
  if (!options.server.starts_with("https://") && !options.server.starts_with("http://"))
    return {std::nullopt, Http::Error::Kind::invalidRequest};
  Measurement measurement(options, stop);
  const auto idle = measurement.idleRoundTrip();
  // Without one good idle probe the loads are not tried, which spares an unreachable server's
  // caller the full load time.
  if (!idle || measurement.cancelled()) return {std::nullopt, measurement.failure()};
  nlohmann::json result = nlohmann::json::object();
  result["base_rtt"] = *idle;
  std::vector<double> loaded;
  if (const auto down = measurement.load(false, loaded)) result["dl_throughput"] = *down * 8;
  // Cancelling drops what was measured so far; a partial object is not returned.
  if (measurement.cancelled()) return {std::nullopt, measurement.failure()};
  if (const auto up = measurement.load(true, loaded)) result["ul_throughput"] = *up * 8;
  if (measurement.cancelled()) return {std::nullopt, measurement.failure()};
  if (!loaded.empty()) {
    // Holds the probes of both loads. Trips of 40, 60 and 80 ms average 60 ms, hence 60,000 / 60 =
    // 1,000 round trips per minute.
    const double mean = std::accumulate(loaded.begin(), loaded.end(), 0.0) / static_cast<double>(loaded.size());
    if (mean > 0) result["responsiveness"] = 60'000.0 / mean;
  }
  return {result.dump(), measurement.failure()};
}

}  // namespace vesk::SpeedMeasurement
