#pragma once
#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Cloud/CloudClient.h"
#include "App/Cloud/CloudMe.h"
#include "App/Cloud/KeychainItem.h"
#include "App/Cloud/PendingEmailSignIn.h"
#include "Platform/Log.h"
#include "PlatformUI/Observable.h"

namespace vesk {

class BackgroundWork;
class Defaults;

// The app's one view of the user's account on the cloud service: who is signed in (`me`), the
// device token in the Secret Service, this device's id on the service and the client every
// cloud feature uses. Runs the two sign-ins (Sign in with Apple, an e-mail code), refreshes,
// signs out, deletes the account and forgets the session when the service answers 401.
// Main thread only; requests run off it and their results come back to it. Operations never
// throw: they report through `me`, `isWorking`, `error` and `pendingEmail`, then call `done`.
class CloudAccount : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void()>;
  using Date = std::chrono::system_clock::time_point;
  // The end of the browser step of Sign in with Apple: the callback link the attempt ended on;
  // or no link and a failure; or neither, when the user cancelled (shown as nothing).
  using AuthenticationFinish = std::function<void(std::optional<std::string> callbackURL, std::exception_ptr failure)>;
  // Opens the authorize URL for the user and finishes once.
  using Authenticate = std::function<void(const std::string& authorizeURL, AuthenticationFinish finish)>;

  static constexpr const char* kDeviceIDKey = "cloudDeviceID";
  static constexpr const char* kAccountKey = "cloudAccount";

  // What the account asks of this machine; tests replace them.
  struct Environment {
    std::function<std::string()> deviceName;  // called off the main thread; default DeviceName::current
    std::function<std::string()> language;    // default: the language of AppLocale::current()
    std::function<Date()> now;                // default: the system clock
  };

  // Restores the account cached by the last run when the Secret Service still holds a token;
  // `me` follows shortly after construction (the store is asked off the main thread).
  CloudAccount(KeychainItem keychain, Defaults& defaults, std::string baseURL, std::shared_ptr<HTTPTransport> transport,
               Environment environment = {}, QObject* parent = nullptr);
  ~CloudAccount() override;

  // --- observed state
  const std::optional<CloudMe>& me() const { return me_; }
  bool isSignedIn() const { return me_->has_value(); }
  bool isWorking() const { return isWorking_; }
  const std::optional<std::string>& error() const { return error_; }
  void setError(std::optional<std::string> text) { error_ = std::move(text); }
  const std::optional<PendingEmailSignIn>& pendingEmail() const { return pendingEmail_; }
  void setPendingEmail(std::optional<PendingEmailSignIn> pending) { pendingEmail_ = std::move(pending); }

  const CloudClient& client() const { return client_; }
  const KeychainItem& keychain() const { return keychain_; }
  // When an account record was last adopted; the distant past before the first.
  Date refreshedAt() const { return refreshedAt_; }

  // --- operations
  void signInWithApple(Authenticate authenticate, Done done = {});
  void requestEmailCode(const std::string& email, Done done = {});
  void verifyEmailCode(const std::string& code, Done done = {});
  void refresh(Done done = {});
  void signOut(Done done = {});
  void deleteAccount(Done done = {});
  // Any failure of a cloud request: a 401 forgets the session and shows why; the rest is the
  // caller's to show.
  void handle(const std::exception_ptr& failure);

  // Cancels the requests in flight; their results are dropped and their `done` never runs.
  void stop();

  // The characters of a typed code that are numbers, in order.
  static std::string numericCharacters(const std::string& typed);

 signals:
  void meChanged();
  void isWorkingChanged();
  void errorChanged();
  void pendingEmailChanged();
  // The account cached by the last run has been looked at (once, after construction).
  void restoreFinished();

 private:
  template <class Work, class Then>
  void perform(Work work, Then then);

  using LoginFinish = std::function<void(std::optional<CloudLogin>, std::exception_ptr)>;
  using Login = std::function<void(const std::string& deviceName, LoginFinish finish)>;
  void establishSession(Login login, Done done);
  void failSignIn(const std::exception_ptr& failure, const Done& done);
  void forgetSession();
  void removeStored(const char* key);
  void adopt(const CloudMe& record);
  void restore();

  KeychainItem keychain_;
  Defaults& defaults_;
  Environment environment_;
  CloudClient client_;
  Log logger_{"cloud"};
  std::unique_ptr<BackgroundWork> requests_;
  Observable<std::optional<CloudMe>> me_;
  Observable<bool> isWorking_;
  Observable<std::optional<std::string>> error_;
  Observable<std::optional<PendingEmailSignIn>> pendingEmail_;
  Date refreshedAt_ = Date::min();
  int sessionGeneration_ = 0;  // moves with every adoption or forgetting; a late restore yields
};

}  // namespace vesk
