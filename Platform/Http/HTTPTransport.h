#pragma once
#include <stop_token>

#include "Platform/Http/HttpClient.h"

namespace vesk {

// Performs one prepared HTTP request and hands back the answer whatever its status; judging the
// status is the caller's job. Blocks the calling thread, which is never the UI thread. Throws
// on every failure to get an answer (no connection, time-out, TLS failure, a triggered `stop`).
// A response status of 0 means the answer was not HTTP.
class HTTPTransport {
 public:
  virtual ~HTTPTransport() = default;
  virtual Http::Response data(const Http::Request& request, std::stop_token stop) = 0;
  // The same, with the body written to `file` (open for writing) as it arrives, never held in
  // memory; the response's body stays empty. A failed write throws std::system_error.
  virtual Http::Response download(const Http::Request& request, int file, std::stop_token stop) = 0;
};

}  // namespace vesk
