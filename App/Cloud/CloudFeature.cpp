/*
 * Builds the cloud objects, connects them and gives out the settings pages made from them. The
 * constructor's order matters: the Telegram settings need the account, the session needs both, and
 * the two tab models come last because they refer to objects made before them. Links given to
 * handleLink() go to the browser step, which answers whether it took them.
 */
#include "App/Cloud/CloudFeature.h"

#include <QUrl>

#include "App/AppEnvironment.h"
#include "App/Cloud/CloudAccount.h"
#include "App/Cloud/CloudSession.h"
#include "App/Cloud/TelegramSettings.h"
#include "App/Cloud/WebAuthenticationSession.h"
#include "App/Cloud/CloudAccountModel.h"
#include "App/Cloud/CloudTelegramModel.h"
#include "App/Cloud/CloudSettingsTabs.h"
#include "Platform/Http/URLSessionTransport.h"
#include "PlatformUI/Workspace.h"

namespace vesk {

CloudFeature::CloudFeature(const AppEnvironment& environment, std::function<void(Done then)> adoptSites,
                           std::function<void()> forgetSites) {
  Defaults& defaults = environment.defaults;
  // One transport for the cloud service and the Telegram Bot API.
  auto transport = std::make_shared<URLSessionTransport>();
  account_ = std::make_unique<CloudAccount>(KeychainItem::deviceToken(), defaults, CloudClient::liveBaseURL(defaults),
                                            transport);
  telegram_ = std::make_unique<TelegramSettings>(*account_, defaults, transport,
                                                 TelegramSettings::liveBotAPIBaseURL(defaults));
  // Captures the workspace by itself, so the callback does not depend on the environment reference
  // after the constructor returns. Its result tells the browser step whether the page could be
  // opened.
  appleSignIn_ = std::make_unique<WebAuthenticationSession>([workspace = environment.workspace](const std::string& url) {
    return bool(workspace->open(QUrl(QString::fromStdString(url))));
  });
  // The session gets plain pointers; the account and the Telegram settings stay owned here.
  session_ = std::make_unique<CloudSession>(
      CloudSession::Dependencies{account_.get(), telegram_.get(), std::move(adoptSites), std::move(forgetSites)});
  accountModel_ = std::make_unique<CloudAccountModel>(*account_, *appleSignIn_, *session_);
  telegramModel_ = std::make_unique<CloudTelegramModel>(*telegram_);
}

CloudFeature::~CloudFeature() = default;

bool CloudFeature::handleLink(const std::string& link) { return appleSignIn_->handleLink(link); }

SettingsPage CloudFeature::accountPage() { return CloudSettingsTabs::account(*accountModel_); }
SettingsRows CloudFeature::telegramRows() { return CloudSettingsTabs::telegram(*telegramModel_, *accountModel_); }

}  // namespace vesk
