/*
 * Runs HTTP requests on the calling thread through libcurl. perform() and download() differ only
 * in the sink they set in a Transfer; run() turns the request into options on a fresh easy handle,
 * and performOne() drives that handle so that a stop request can interrupt the wait. libcurl fills
 * the same Transfer through onHeader and onBody. Afterwards run() either throws or moves the
 * response out.
 */
#include "Platform/Http/HttpClient.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "Platform/Http/CurlSupport.h"
#include "Platform/StringTable.h"

namespace vesk::Http {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

// State of one request, shared by run() and the libcurl callbacks, which hold its address; it must
// outlive the transfer.
struct Transfer {
  Response response;
  std::size_t limit = 0;
  bool tooLarge = false;
  int sink = -1;  // the body goes to this file instead of `response.body`
  // Counts bytes written to the sink too, so the limit also holds for downloads, where the body
  // stays empty.
  std::size_t received = 0;
  int writeError = 0;
};

// Goes on after short and interrupted writes until everything is out. On false, part of the data
// may already be written.
bool writeAll(int fd, const char* data, std::size_t bytes) {
  while (bytes > 0) {
    const ssize_t written = ::write(fd, data, bytes);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    bytes -= static_cast<std::size_t>(written);
  }
  return true;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const size_t bytes = size * count;
  // With a limit of 1000 and 900 bytes received, a chunk of 100 passes; one of 101 aborts and none
  // of it is kept.
  if (transfer.received + bytes > transfer.limit) {
    transfer.tooLarge = true;
    return 0;  // aborts the transfer
  }
  transfer.received += bytes;
  if (transfer.sink < 0) {
    transfer.response.body.append(data, bytes);
  } else if (!writeAll(transfer.sink, data, bytes)) {
    // Zero means no error to run(), so EIO stands in when errno holds nothing.
    transfer.writeError = errno != 0 ? errno : EIO;
    return 0;
  }
  return bytes;
}

// libcurl calls this for each header line, the status line and the closing blank line included.
// Names are stored in lower case, and a repeated name keeps its last value.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::string_view line(data, size * count);
  // A new status line (after a redirect or a 100 Continue) starts a new header set.
  if (line.starts_with("HTTP/")) transfer.response.headers.clear();
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    transfer.response.headers[lower(line.substr(0, colon))] = std::string(value);
  }
  // Returning any other count would abort the transfer.
  return size * count;
}

Error errorFor(CURLcode code, const Transfer& transfer) {
  // Checked first, because the abort in onBody reaches libcurl's caller as a plain write error,
  // which errorKind would report as failed.
  if (transfer.tooLarge) return {Error::Kind::tooLarge, "response body too large"};
  return {errorKind(code), curl().easy_strerror(code)};
}

}  // namespace

Error::Kind errorKind(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return Error::Kind::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return Error::Kind::cannotConnect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return Error::Kind::insecure;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS: return Error::Kind::invalidRequest;
    default: return Error::Kind::failed;
  }
}

EasyHandle newEasyHandle() {
  EasyHandle handle(curl().easy_init());
  if (!handle) throw Error(Error::Kind::failed, "curl_easy_init failed");
  CURL* h = handle.get();
  curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Takes effect only once redirects are turned on; run() widens it for requests that start on
  // plain HTTP.
  curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl may otherwise use signals for time-outs, which does not go well with several threads.
  curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl().easy_setopt(h, CURLOPT_USERAGENT, "Vesk/" VESK_VERSION);
  return handle;
}

// Uses a multi handle even for one transfer, because its poll can be woken when a stop is
// requested. The 1000 ms are only the longest wait between two looks.
std::optional<CURLcode> performOne(CURL* handle, std::stop_token stop) {
  auto multi = newMultiHandle();
  curl().multi_add_handle(multi.get(), handle);
  std::optional<CURLcode> result;
  const bool completed = drive(multi.get(), stop, 1000, [&](int) {
    int queued = 0;
    while (CURLMsg* message = curl().multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    // Ending the loop from here makes drive() return true, which tells a finished transfer from a
    // stopped one.
    return !result;
  });
  // The easy handle belongs to the caller and has to leave the multi handle before that is cleaned
  // up on return.
  curl().multi_remove_handle(multi.get(), handle);
  if (!completed) return std::nullopt;
  // No result at this point means that multi_perform itself failed before the transfer reported
  // its end.
  return result.value_or(CURLE_FAILED_INIT);
}

MultiHandle newMultiHandle() {
  MultiHandle handle(curl().multi_init());
  if (!handle) throw Error(Error::Kind::failed, "curl_multi_init failed");
  return handle;
}

std::string Error::message() const {
  switch (kind) {
    case Kind::invalidRequest: return localized("The request is not valid.");
    case Kind::cannotConnect: return localized("The server can't be reached.");
    case Kind::timedOut: return localized("The server took too long to answer.");
    case Kind::insecure: return localized("A secure connection to the server could not be made.");
    case Kind::tooLarge: return localized("The server's answer is too large.");
    case Kind::cancelled: return localized("The request was cancelled.");
    case Kind::failed: return localized("The request failed.");
  }
  return localized("The request failed.");
}

// Header names are case-insensitive, hence the lower-case comparison. A name counts even when its
// value is empty.
bool carriesCredentials(const Request& request) {
  for (const auto& [name, value] : request.headers) {
    const auto key = lower(name);
    if (key == "authorization" || key == "cookie" || key == "proxy-authorization") return true;
  }
  return false;
}

// Keeps scheme, host and path. From "user:pw@host/a?k=1" the query goes first, then everything up
// to the last @ of the authority, which leaves "host/a". Cutting the query first keeps a slash or
// @ inside it from being taken for a part of the address.
std::string loggableURL(std::string_view url) {
  std::string_view rest = url;
  std::string scheme;
  if (const auto mark = rest.find("://"); mark != std::string_view::npos) {
    scheme = std::string(rest.substr(0, mark + 3));
    rest.remove_prefix(mark + 3);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto pathStart = rest.find('/');
  auto authority = rest.substr(0, pathStart);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return scheme + std::string(authority) + std::string(pathStart == std::string_view::npos ? "" : rest.substr(pathStart));
}

namespace {

Response run(const Request& request, Transfer& transfer, std::stop_token stop) {
  auto easy = newEasyHandle();
  CURL* h = easy.get();
  // Credentials belong in headers, never in the URL, where logs and redirects would carry them.
  if (auto* url = curl().url()) {
    char* user = nullptr;
    const bool hasUser = curl().url_set(url, CURLUPART_URL, request.url.c_str(), 0) == CURLUE_OK &&
                         curl().url_get(url, CURLUPART_USER, &user, 0) == CURLUE_OK;
    curl().free(user);
    curl().url_cleanup(url);
    if (hasUser) throw Error(Error::Kind::invalidRequest, "credentials in the URL");
  }
  curl().easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // CURLOPT_CUSTOMREQUEST replaces only the method word. Without NOBODY, libcurl would wait for a
  // body that an answer to HEAD does not have.
  if (request.method == "HEAD") curl().easy_setopt(h, CURLOPT_NOBODY, 1L);
  // POST, PUT and PATCH come here with an empty body too, so that they announce a length of 0.
  // libcurl does not copy the data: request.body must stay unchanged until the transfer ends.
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
    curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl().easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }
  curl().easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  if (!request.trustedCertificates.empty()) {
    curl().easy_setopt(h, CURLOPT_CAINFO, request.trustedCertificates.c_str());
    // Without this, certificates from libcurl's default folder could count besides those in the
    // given file.
    curl().easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  // A request with credentials does not follow redirects even when asked to; its caller gets the
  // 3xx answer itself.
  if (request.followRedirects && !carriesCredentials(request)) {
    curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl().easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // A plain-HTTP start (a local server) may stay on plain HTTP; HTTPS never drops to it.
    if (request.url.starts_with("http://")) curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  curl_slist* headers = nullptr;
  // An empty value keeps libcurl from sending a header of its own under that name.
  for (const auto& [name, value] : request.headers)
    headers = curl().slist_append(headers, (value.empty() ? name + ":" : name + ": " + value).c_str());
  // Suppresses libcurl's own Expect header, so a larger body is sent without waiting for a 100
  // Continue.
  headers = curl().slist_append(headers, "Expect:");
  // libcurl keeps only the pointer to the list, so the owner has to live until performOne returns.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl().slist_free_all);
  curl().easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  transfer.limit = request.maxResponseBytes;
  curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl().easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl().easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  const auto result = performOne(h, stop);
  if (!result) throw Error(Error::Kind::cancelled, "cancelled");
  // Comes before the check of libcurl's code, which would say only that writing failed and lose
  // the errno.
  if (transfer.writeError != 0) throw std::system_error(transfer.writeError, std::generic_category(), "write");
  if (*result != CURLE_OK) throw errorFor(*result, transfer);
  // Reached for 4xx and 5xx answers as well: a status is no error here.
  curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  return std::move(transfer.response);
}

}  // namespace

Response perform(const Request& request, std::stop_token stop) {
  Transfer transfer;
  return run(request, transfer, stop);
}

Response download(const Request& request, int file, std::stop_token stop) {
  Transfer transfer;
  // The descriptor stays the caller's and is not closed here. A transfer that fails midway can
  // leave part of the body in the file.
  transfer.sink = file;
  return run(request, transfer, stop);
}

}  // namespace vesk::Http
