#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "Platform/Http/HTTPTransport.h"

namespace vesk {

// The HTTP transport of the cloud service, the Telegram Bot API and the updater, over libcurl: HTTPS only
// (any other scheme fails before a connection is made), TLS verified, redirects never followed
// (a 3xx is handed back as it is), answers cut off at `maxResponseBytes`.
class URLSessionTransport final : public HTTPTransport {
 public:
  struct Options {
    // Certificates trusted instead of the system's store (a test server's own); empty = system.
    std::string trustedCertificates;
    // Longest time one exchange may take; none = the request's own time-out.
    std::optional<std::chrono::milliseconds> timeoutLimit;
    std::size_t maxResponseBytes = 4u << 20;
  };

  URLSessionTransport() = default;
  explicit URLSessionTransport(Options options) : options_(std::move(options)) {}

  Http::Response data(const Http::Request& request, std::stop_token stop) override;
  // Follows redirects (at most 5, HTTPS only) when the request asks and carries no credential:
  // an update archive is served from wherever the service sends it and checked by its digest.
  Http::Response download(const Http::Request& request, int file, std::stop_token stop) override;

 private:
  Http::Request prepared(const Http::Request& request) const;
  Options options_;
};

}  // namespace vesk
