#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "App/Cloud/AppleSignInStart.h"
#include "App/Cloud/CloudError.h"
#include "App/Cloud/CloudLogin.h"
#include "App/Cloud/CloudMe.h"
#include "App/Cloud/CloudNotificationSettings.h"
#include "App/Cloud/CloudSite.h"
#include "App/Cloud/CloudSiteHistory.h"
#include "App/Cloud/CloudSiteStatus.h"
#include "App/Cloud/EmailSignInStart.h"
#include "App/Cloud/PKCE.h"
#include "Platform/Http/HTTPTransport.h"

namespace vesk {

class Defaults;

// The app's one client of the cloud service's HTTPS JSON API: each operation is one request,
// authenticated with the device token when it needs one, its status mapped to a CloudError and
// its answer decoded strictly (a JsonFields::DecodeError when it does not decode). Holds no
// state between requests and never retries. Operations block: call them off the UI thread.
// Copies share the transport and the token source.
class CloudClient {
 public:
  // The current device token, or none when signed out; called once per authenticated request,
  // from any thread.
  using TokenSource = std::function<std::optional<std::string>()>;

  static constexpr const char* kHostKey = "cloudServiceHost";
  static constexpr const char* kDefaultHost = "cloud.vesk.halvendrik.app";
  static constexpr std::chrono::seconds kTimeout{20};

  // `baseURL` that is not https is refused: the default host's base URL is used instead.
  CloudClient(std::string baseURL, std::shared_ptr<HTTPTransport> transport, TokenSource token);

  // https://<the host setting, when it is a plain host name, else the default>/api/v1/
  static std::string liveBaseURL(const Defaults& defaults);
  // https://<the default host>/api/v1/
  static std::string defaultBaseURL();

  const std::string& baseURL() const { return baseURL_; }

  AppleSignInStart startAppleSignIn(const PKCE& pkce, const std::string& deviceName, std::stop_token stop = {}) const;
  CloudLogin finishAppleSignIn(const std::string& attemptID, const std::string& code, const std::string& verifier,
                               std::stop_token stop = {}) const;
  EmailSignInStart startEmailSignIn(const std::string& email, const std::string& deviceName,
                                    const std::string& language, const PKCE& pkce, std::stop_token stop = {}) const;
  CloudLogin verifyEmailCode(const std::string& attemptID, const std::string& code, const std::string& verifier,
                             std::stop_token stop = {}) const;
  CloudMe me(std::stop_token stop = {}) const;
  void deleteAccount(std::stop_token stop = {}) const;
  void revokeDevice(const Uuid& deviceID, std::stop_token stop = {}) const;
  CloudNotificationSettings notificationSettings(std::stop_token stop = {}) const;
  // Each key is sent only when its value is given; an empty token asks the service to forget it.
  CloudNotificationSettings updateNotificationSettings(const std::optional<std::string>& chatID,
                                                       const std::optional<std::string>& botToken,
                                                       std::stop_token stop = {}) const;
  void sendTelegramTest(std::stop_token stop = {}) const;
  std::vector<CloudSiteStatus> siteStatuses(std::stop_token stop = {}) const;
  std::vector<CloudSite> syncSites(const std::vector<CloudSite>& sites, std::stop_token stop = {}) const;
  CloudSiteHistory history(const Uuid& siteID, std::stop_token stop = {}) const;

 private:
  // Performs the request and returns the body of a 2xx answer; throws CloudError otherwise.
  std::string send(const char* method, const std::string& path, const std::optional<nlohmann::ordered_json>& body,
                   bool authenticated, std::stop_token stop) const;

  std::string baseURL_;
  std::shared_ptr<HTTPTransport> transport_;
  TokenSource token_;
};

}  // namespace vesk
