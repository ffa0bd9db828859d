#include "Platform/Http/URLSessionTransport.h"

#include <algorithm>

namespace vesk {

Http::Response URLSessionTransport::data(const Http::Request& request, std::stop_token stop) {
  // Tokens travel in headers and, for Telegram, in the path: never over plain HTTP.
  if (!request.url.starts_with("https://")) throw Http::Error(Http::Error::Kind::invalidRequest, "not an https URL");
  Http::Request sent = request;
  sent.followRedirects = false;
  sent.maxResponseBytes = options_.maxResponseBytes;
  sent.trustedCertificates = options_.trustedCertificates;
  if (options_.timeoutLimit) {
    sent.timeout = std::min(sent.timeout, *options_.timeoutLimit);
    sent.connectTimeout = std::min(sent.connectTimeout, *options_.timeoutLimit);
  }
  return Http::perform(sent, stop);
}

}  // namespace vesk
