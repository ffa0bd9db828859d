#pragma once
#include "App/Cloud/AccountModel.h"

namespace vesk {

class CloudAccount;
class CloudSession;
class WebAuthenticationSession;

// The Account tab's view of the app's cloud account: reads it, starts its sign-ins through the
// browser step, and hands sign-out, deletion and the follow-up of a sign-in to the cloud
// session. Main thread only.
class CloudAccountModel final : public AccountModel {
  Q_OBJECT
 public:
  // The domain the service gives to accounts whose address Apple hides.
  static constexpr const char* kHiddenEmailDomain = "privaterelay.appleid.com";

  CloudAccountModel(CloudAccount& account, WebAuthenticationSession& browser, CloudSession& session,
                    QObject* parent = nullptr);

  std::optional<Me> me() const override;
  bool isWorking() const override;
  std::optional<std::string> error() const override;
  std::optional<std::string> pendingEmail() const override;
  std::string hiddenEmailDomain() const override { return kHiddenEmailDomain; }
  bool isWaitingForBrowser() const override;

  void abandonEmailSignIn() override;
  void refresh() override;
  void requestEmailCode(const std::string& email) override;
  void resendEmailCode() override;
  void signInWithApple() override;
  void cancelAppleSignIn() override;
  void verifyEmailCode(const std::string& code) override;
  void signOut() override;
  void deleteAccount() override;

 private:
  CloudAccount& account_;
  WebAuthenticationSession& browser_;
  CloudSession& session_;
};

}  // namespace vesk
