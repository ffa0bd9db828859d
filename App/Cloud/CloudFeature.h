#pragma once
#include <functional>
#include <memory>
#include <string>

#include "App/Settings/SettingsPage.h"

namespace vesk {

class CloudAccount;
class CloudAccountModel;
class CloudSession;
class CloudTelegramModel;
class TelegramSettings;
class WebAuthenticationSession;
struct AppEnvironment;

// The Vesk account on the cloud service: its sign-ins, the session across runs and the
// Telegram alerts the service sends. Built once by the app.
class CloudFeature {
 public:
  using Done = std::function<void()>;

  // `adoptSites` and `forgetSites` follow the account with the website monitor.
  CloudFeature(const AppEnvironment& environment, std::function<void(Done then)> adoptSites,
               std::function<void()> forgetSites);
  ~CloudFeature();

  CloudAccount& account() { return *account_; }
  CloudSession& session() { return *session_; }
  // The browser step of Sign in with Apple.
  WebAuthenticationSession& appleSignIn() { return *appleSignIn_; }
  // Whether the link was the callback of a browser sign-in, which takes it.
  bool handleLink(const std::string& link);

  // The Account tab, and the Notifications tab's Telegram rows.
  SettingsPage accountPage();
  SettingsRows telegramRows();

 private:
  std::unique_ptr<CloudAccount> account_;
  std::unique_ptr<TelegramSettings> telegram_;
  std::unique_ptr<WebAuthenticationSession> appleSignIn_;
  std::unique_ptr<CloudSession> session_;
  std::unique_ptr<CloudAccountModel> accountModel_;
  std::unique_ptr<CloudTelegramModel> telegramModel_;
};

}  // namespace vesk
