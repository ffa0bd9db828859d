#pragma once
#include <QObject>

#include <optional>
#include <string>

namespace vesk {

// The cloud account as the Account and Notifications tabs see it: who is signed in, whether an
// operation runs, the last failure text and a pending e-mail sign-in, and the operations the
// tabs start. The cloud account implements it; operations finish on the main thread and
// report through changed(). Main thread only.
class AccountModel : public QObject {
  Q_OBJECT
 public:
  struct Me {
    std::string email;
    std::string plan;
    long long maxSites = 0;
    long long minIntervalMinutes = 0;
  };

  using QObject::QObject;

  virtual std::optional<Me> me() const = 0;
  bool isSignedIn() const { return me().has_value(); }
  virtual bool isWorking() const = 0;
  virtual std::optional<std::string> error() const = 0;
  // The address a code went to, while an e-mail sign-in waits for its code.
  virtual std::optional<std::string> pendingEmail() const = 0;
  // The domain the service gives to accounts whose address Apple hides.
  virtual std::string hiddenEmailDomain() const = 0;
  // While Sign in with Apple waits for the browser to come back with its link.
  virtual bool isWaitingForBrowser() const = 0;

  // "Use a different email": forgets the pending sign-in and the error.
  virtual void abandonEmailSignIn() = 0;
  virtual void refresh() = 0;
  virtual void requestEmailCode(const std::string& email) = 0;
  virtual void resendEmailCode() = 0;
  // Each sign-in ends with the controller's follow-up for a new account.
  virtual void signInWithApple() = 0;
  // Ends the wait for the browser; the attempt ends without a message.
  virtual void cancelAppleSignIn() = 0;
  virtual void verifyEmailCode(const std::string& code) = 0;
  virtual void signOut() = 0;
  virtual void deleteAccount() = 0;

 signals:
  void changed();
};

}  // namespace vesk
