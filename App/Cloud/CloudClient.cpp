/*
 * Turns each cloud operation into one blocking request and its answer into a typed value. An
 * operation builds a path and perhaps a JSON body and passes them to send(), which adds headers
 * and token, runs the transport and sorts the outcome: a 2xx body goes back for decoding,
 * everything else is thrown as a CloudError. Each kind of sign-in takes two calls: the first sends
 * a PKCE challenge, the second the attempt id, the code and the verifier.
 */
#include "App/Cloud/CloudClient.h"

#include <algorithm>

#include "App/Cloud/CloudDecoder.h"
#include "Platform/Defaults.h"
#include "Platform/JsonFields.h"
#include "Platform/Log.h"
#include "Platform/StringTable.h"
#include "Platform/Url.h"
#include "Platform/Uuid.h"

namespace vesk {
namespace {

using Body = nlohmann::ordered_json;

const Log& log() {
  // Built on first use, and only once even when several threads get here at the same time.
  static const Log instance("cloud");
  return instance;
}

// The request for the log: the method and the path, with account and device ids left out. The
// token and the body (which may carry a bot token) never appear.
std::string loggedRequest(const char* method, const std::string& path) {
  std::string logged = std::string(method) + " ";
  std::size_t start = 0;
  // Walks the path segment by segment. "sites/<uuid>/history" gives "sites", the id and "history",
  // and only the id is masked. When no slash is left, find() returns npos, which min() turns into
  // the path's end, and the loop stops there. The test is <= so that a path ending in a slash
  // still gets its last, empty segment.
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto segment = path.substr(start, end - start);
    logged += Uuid::parse(segment) ? Log::secret(segment) : segment;
    if (end == path.size()) break;
    logged += '/';
    start = end + 1;
  }
  return logged;
}

std::string lowercase(std::string text) {
  // Changes only A to Z, whatever the locale, which is enough for the hex digits of a UUID.
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// A 4xx answer's "detail" text, when the body is a JSON object that has one.
std::optional<std::string> detailOf(const std::string& body) {
  try {
    // A body that is not JSON, is not an object or has no text under "detail" throws in here. The
    // catch turns that into none, so an odd error page cannot hide the HTTP status from the
    // caller.
    const auto value = CloudDecoder::document(body);
    return JsonFields::string(JsonFields::object(value), "detail");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Only the challenge leaves the app at this point; the verifier follows in the finishing call.
// Each inner pair begins with a string, which is why the JSON library builds an object here and
// not an array.
Body pkceStart(const PKCE& pkce) { return {{"code_challenge", pkce.challenge}, {"code_challenge_method", "S256"}}; }

}  // namespace

CloudClient::CloudClient(std::string baseURL, std::shared_ptr<HTTPTransport> transport, TokenSource token)
    : baseURL_(baseURL.starts_with("https://") ? std::move(baseURL) : defaultBaseURL()),
      transport_(std::move(transport)),
      token_(std::move(token)) {}

std::string CloudClient::liveBaseURL(const Defaults& defaults) {
  const auto stored = defaults.stringValue(kHostKey);
  return stored && Url::isHostName(*stored) ? "https://" + *stored + "/api/v1/" : defaultBaseURL();
}

std::string CloudClient::defaultBaseURL() { return std::string("https://") + kDefaultHost + "/api/v1/"; }

std::string CloudClient::send(const char* method, const std::string& path, const std::optional<Body>& body,
                              bool authenticated, std::stop_token stop) const {
  Http::Request request;
  request.method = method;
  // Adds the slash only when it is missing: a base ending in "/api/v1" or in "/api/v1/" gives
  // "/api/v1/me" either way.
  request.url = baseURL_ + (baseURL_.ends_with('/') ? "" : "/") + path;
  request.timeout = kTimeout;
  // The token and the body go to the configured host only. A 3xx answer therefore arrives here as
  // it is and ends as a server error below.
  request.followRedirects = false;
  request.headers.emplace_back("Accept", "application/json");
  if (authenticated) {
    // Asked anew for each request, so a sign-in or sign-out counts from the next call on. With no
    // token, or no source at all, the call fails before anything is sent.
    const auto token = token_ ? token_() : std::nullopt;
    if (!token) throw CloudError::signedOut();
    request.headers.emplace_back("Authorization", "Bearer " + *token);
  }
  if (body) {
    request.body = body->dump();
    request.headers.emplace_back("Content-Type", "application/json");
  } else {
    request.headers.emplace_back("Content-Type", "");  // not even libcurl's own for a bare POST
  }

  // Every failure to get an answer shows the one "can't be reached" text; the log keeps the
  // real cause (a time-out, a refused certificate, an answer past the size limit, …).
  Http::Response response;
  try {
    response = transport_->data(request, stop);
  } catch (const Http::Error& error) {
    const std::string text = "No answer to " + loggedRequest(method, path) + ": " + error.message() + " (" + error.what() + ")";
    // A cancelled request was stopped on purpose and is no error in the log, but the caller gets
    // the same network error as for other causes.
    if (error.kind == Http::Error::Kind::cancelled) log().info(text); else log().error(text);
    throw CloudError::network();
  } catch (const std::exception& error) {
    log().error("No answer to " + loggedRequest(method, path) + ": " + error.what());
    throw CloudError::network();
  } catch (...) {
    log().error("No answer to " + loggedRequest(method, path) + ": an unknown error");
    throw CloudError::network();
  }
  const long status = response.status;
  if (status == 0) throw CloudError::server(0);
  if (status >= 200 && status <= 299) return std::move(response.body);
  // 429 and 401 have kinds of their own and must be tested before the general 4xx branch, which
  // would report them as rejected. A 404 with {"detail": "No such site"} becomes rejected("No such
  // site"), and without a detail rejected("HTTP 404"). What is left, such as 302 or 500, becomes a
  // server error.
  if (status == 429) throw CloudError::rateLimited();
  if (status == 401) throw CloudError::unauthorized();
  if (status >= 400 && status <= 499) {
    if (auto detail = detailOf(response.body)) throw CloudError::rejected(std::move(*detail));
    throw CloudError::rejected("HTTP " + std::to_string(status));
  }
  throw CloudError::server(status);
}

AppleSignInStart CloudClient::startAppleSignIn(const PKCE& pkce, const std::string& deviceName,
                                               std::stop_token stop) const {
  Body body = {{"platform", "mac"}, {"device_name", deviceName}};
  // Merges the two challenge fields into the same object, next to the platform and device name.
  body.update(pkceStart(pkce));
  try {
    return CloudDecoder::decode<AppleSignInStart>(send("POST", "auth/apple/start", body, false, stop));
  } catch (const CloudError& error) {
    // As a server error, a 503 would read as a failed server. A rejected error shows its text
    // unchanged, so the user is pointed to the email code; other failures pass through untouched.
    if (error.kind() == CloudError::Kind::server && error.status() == 503)
      throw CloudError::rejected(localized("Sign in with Apple isn't available right now. Use the email code instead."));
    throw;
  }
}

CloudLogin CloudClient::finishAppleSignIn(const std::string& attemptID, const std::string& code,
                                          const std::string& verifier, std::stop_token stop) const {
  const Body body = {{"attempt_id", attemptID}, {"code", code}, {"code_verifier", verifier}};
  return CloudDecoder::decode<CloudLogin>(send("POST", "auth/apple/finish", body, false, stop));
}

EmailSignInStart CloudClient::startEmailSignIn(const std::string& email, const std::string& deviceName,
                                               const std::string& language, const PKCE& pkce,
                                               std::stop_token stop) const {
  Body body = {{"email", email}, {"platform", "mac"}, {"device_name", deviceName}, {"lang", language}};
  body.update(pkceStart(pkce));
  return CloudDecoder::decode<EmailSignInStart>(send("POST", "auth/email/start", body, false, stop));
}

CloudLogin CloudClient::verifyEmailCode(const std::string& attemptID, const std::string& code,
                                        const std::string& verifier, std::stop_token stop) const {
  const Body body = {{"attempt_id", attemptID}, {"code", code}, {"code_verifier", verifier}};
  return CloudDecoder::decode<CloudLogin>(send("POST", "auth/email/verify", body, false, stop));
}

CloudMe CloudClient::me(std::stop_token stop) const {
  return CloudDecoder::decode<CloudMe>(send("GET", "me", std::nullopt, true, stop));
}

// The answer's body is dropped: returning without an exception is the sign of success.
void CloudClient::deleteAccount(std::stop_token stop) const { send("DELETE", "me", std::nullopt, true, stop); }

void CloudClient::revokeDevice(const Uuid& deviceID, std::stop_token stop) const {
  // The id goes into the path in lower case, whichever case text() returns.
  send("DELETE", "devices/" + lowercase(deviceID.text()), std::nullopt, true, stop);
}

CloudNotificationSettings CloudClient::notificationSettings(std::stop_token stop) const {
  return CloudDecoder::decode<CloudNotificationSettings>(send("GET", "notifications/settings", std::nullopt, true, stop));
}

CloudNotificationSettings CloudClient::updateNotificationSettings(const std::optional<std::string>& chatID,
                                                                  const std::optional<std::string>& botToken,
                                                                  std::stop_token stop) const {
  // Starts as an object so that a call with neither value sends {}; a default Body would be sent
  // as null.
  Body body = Body::object();
  if (chatID) body["telegram_chat_id"] = *chatID;
  if (botToken) body["telegram_bot_token"] = *botToken;
  return CloudDecoder::decode<CloudNotificationSettings>(send("PUT", "notifications/settings", body, true, stop));
}

void CloudClient::sendTelegramTest(std::stop_token stop) const {
  send("POST", "notifications/telegram/test", std::nullopt, true, stop);
}

std::vector<CloudSiteStatus> CloudClient::siteStatuses(std::stop_token stop) const {
  return CloudDecoder::decodeList<CloudSiteStatus>(send("GET", "sites/status", std::nullopt, true, stop));
}

std::vector<CloudSite> CloudClient::syncSites(const std::vector<CloudSite>& sites, std::stop_token stop) const {
  // Starts as an array so that an empty site list is sent as [] and not as null.
  Body body = Body::array();
  for (const auto& site : sites) body.push_back(site.wireDocument());
  return CloudDecoder::decodeList<CloudSite>(send("PUT", "sites/sync", body, true, stop));
}

CloudSiteHistory CloudClient::history(const Uuid& siteID, std::stop_token stop) const {
  return CloudDecoder::decode<CloudSiteHistory>(
      send("GET", "sites/" + lowercase(siteID.text()) + "/history", std::nullopt, true, stop));
}

}  // namespace vesk
