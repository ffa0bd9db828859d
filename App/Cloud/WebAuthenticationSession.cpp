/*
 * Holds at most one finish function while the browser step is open. A new attempt, a cancel or a
 * sign-in link takes it out and calls it, so an attempt ends once.
 */
#include "App/Cloud/WebAuthenticationSession.h"

#include "App/Cloud/CloudError.h"
#include "Platform/StringTable.h"

namespace vesk {

WebAuthenticationSession::WebAuthenticationSession(OpenURL open) : open_(std::move(open)) {}

CloudAccount::Authenticate WebAuthenticationSession::authenticate() {
  return [this](const std::string& url, CloudAccount::AuthenticationFinish finish) {
    cancel();
    if (!open_(url)) {
      finish(std::nullopt,
             std::make_exception_ptr(CloudError::rejected(localized("The sign-in page could not be opened in a browser."))));
      return;
    }
    waiting_ = std::move(finish);
  };
}

void WebAuthenticationSession::cancel() {
  // The member is emptied before the call, so a finish that starts a new attempt neither runs
  // twice nor loses the new one.
  if (auto finish = std::exchange(waiting_, nullptr)) finish(std::nullopt, nullptr);
}

bool WebAuthenticationSession::handleLink(const std::string& link) {
  if (!link.starts_with("vesk://auth")) return false;
  if (auto finish = std::exchange(waiting_, nullptr)) finish(link, nullptr);
  return true;
}

}  // namespace vesk
