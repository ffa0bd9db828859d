/*
 * Narrows each request to this transport's options and passes it to the Http functions. Both entry
 * points go through prepared(), which works on a copy.
 */
#include "Platform/Http/URLSessionTransport.h"

#include <algorithm>

namespace vesk {

Http::Request URLSessionTransport::prepared(const Http::Request& request) const {
  // Tokens travel in headers and, for Telegram, in the path: never over plain HTTP.
  if (!request.url.starts_with("https://")) throw Http::Error(Http::Error::Kind::invalidRequest, "not an https URL");
  Http::Request sent = request;
  // Limits only shrink: with a 4 MiB option, a request for 16 MiB gets 4 and one for 1 MiB keeps
  // 1.
  sent.maxResponseBytes = std::min(sent.maxResponseBytes, options_.maxResponseBytes);
  // Replaces the request's own choice, even when the option is empty.
  sent.trustedCertificates = options_.trustedCertificates;
  if (options_.timeoutLimit) {
    sent.timeout = std::min(sent.timeout, *options_.timeoutLimit);
    sent.connectTimeout = std::min(sent.connectTimeout, *options_.timeoutLimit);
  }
  return sent;
}

Http::Response URLSessionTransport::data(const Http::Request& request, std::stop_token stop) {
  Http::Request sent = prepared(request);
  sent.followRedirects = false;
  return Http::perform(sent, stop);
}

Http::Response URLSessionTransport::download(const Http::Request& request, int file, std::stop_token stop) {
  return Http::download(prepared(request), file, stop);
}

}  // namespace vesk
