#pragma once
#include <functional>
#include <string>

#include "App/Cloud/CloudAccount.h"

namespace vesk {

// The browser step of Sign in with Apple: opens the authorize page in the user's default
// browser and waits for the service's vesk://auth/callback link, which reaches the running app
// through the desktop's vesk: handler and the single-instance hand-off. The user can cancel the
// wait, which ends the attempt without a message. Main thread only.
class WebAuthenticationSession {
 public:
  // Opens a URL in the default browser; false when it could not.
  using OpenURL = std::function<bool(const std::string& url)>;

  explicit WebAuthenticationSession(OpenURL open);

  // The authenticate function CloudAccount::signInWithApple takes. A new attempt ends a
  // waiting one as cancelled.
  CloudAccount::Authenticate authenticate();
  bool isWaiting() const { return static_cast<bool>(waiting_); }
  // The user's Cancel while waiting.
  void cancel();

  // Whether `link` is a sign-in link (vesk://auth…). The waiting attempt, if any, ends with it;
  // without one (a late or replayed link) it does nothing.
  bool handleLink(const std::string& link);

 private:
  OpenURL open_;
  CloudAccount::AuthenticationFinish waiting_;
};

}  // namespace vesk
