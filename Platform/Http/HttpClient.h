#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::Http {

// One HTTP request. TLS is always verified; redirects are followed (at most 5, never from
// HTTPS to plain HTTP) only when the request carries no credential, so an Authorization or
// Cookie header never reaches a host the caller did not name.
struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // an empty value: send no such header
  std::string body;
  std::chrono::milliseconds timeout{30'000};        // the whole exchange
  std::chrono::milliseconds connectTimeout{10'000};
  std::size_t maxResponseBytes = 16u << 20;         // a longer body fails with tooLarge
  bool followRedirects = true;
  // A PEM file of certificates trusted instead of the system's store; empty = the system's.
  std::string trustedCertificates;
};

struct Response {
  long status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased; the last value wins
  std::string body;
};

struct Error : std::runtime_error {
  enum class Kind { invalidRequest, cannotConnect, timedOut, insecure, tooLarge, cancelled, failed };
  Error(Kind k, const std::string& detail) : std::runtime_error(detail), kind(k) {}
  Kind kind;
  // A short text for the user, localized.
  std::string message() const;
};

// Performs the request on the calling thread (never the UI thread). A triggered `stop` ends it
// at once with Error::Kind::cancelled. Any HTTP status is a Response; failures throw Error.
Response perform(const Request& request, std::stop_token stop = {});
// The same, writing the body to `file` (open for writing) as it arrives instead of keeping it:
// the response's body stays empty, `maxResponseBytes` caps what is written. A failed write
// throws std::system_error.
Response download(const Request& request, int file, std::stop_token stop = {});

// The URL for logs: scheme, host, port and path; user information, query and fragment left out.
std::string loggableURL(std::string_view url);
// True when the request sends something that identifies the user.
bool carriesCredentials(const Request& request);

}  // namespace vesk::Http
