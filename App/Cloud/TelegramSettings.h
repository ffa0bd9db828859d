#pragma once
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Cloud/CloudNotificationSettings.h"
#include "Core/WebsiteMonitoring/TelegramChat.h"
#include "Platform/Http/HTTPTransport.h"
#include "Platform/Log.h"
#include "PlatformUI/Observable.h"

namespace vesk {

class BackgroundWork;
class CloudAccount;
class Defaults;

// The Telegram alerts that the cloud service sends: which chat, and whether the user brought a
// bot of their own, are kept on the service; this mirrors them, saves a checked bot token or
// chat id, removes the token, asks for a test message, finds the chats a bot heard from (the
// Bot API, asked from this machine) and moves the values an older version kept here to the
// service once. Main thread only; operations never throw and report through the members.
class TelegramSettings : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void()>;
  struct Status {
    std::string text;  // plain text; Telegram's own error texts are shown as they came
    bool isError = false;
    bool operator==(const Status&) const = default;
  };

  static constexpr const char* kLegacyChatIDKey = "telegramChatID";
  static constexpr const char* kLegacyAlertsKey = "telegramAlertsEnabled";

  // `session` carries the Bot API request; `botAPIBaseURL` is the Bot API root ending in "/".
  TelegramSettings(CloudAccount& account, Defaults& defaults, std::shared_ptr<HTTPTransport> session,
                   std::string botAPIBaseURL, QObject* parent = nullptr);
  ~TelegramSettings() override;

  // https://<the "telegramAPIHost" setting when it is a plain host name, else api.telegram.org>/
  static std::string liveBotAPIBaseURL(const Defaults& defaults);

  const std::string& chatID() const { return chatID_; }
  bool hasBotToken() const { return hasBotToken_; }
  bool isWorking() const { return isWorking_; }
  const std::optional<Status>& status() const { return status_; }

  void load(Done done = {});
  void saveBotToken(const std::string& token, Done done = {});
  void removeBotToken(Done done = {});
  void saveChatID(const std::string& chatID, Done done = {});
  void sendTest(Done done = {});
  void findChats(const std::string& token, std::function<void(std::vector<TelegramChat>)> done = {});
  void migrateLegacySettings(Done done = {});

  // Cancels the requests in flight; their results are dropped.
  void stop();

 signals:
  void chatIDChanged();
  void hasBotTokenChanged();
  void isWorkingChanged();
  void statusChanged();  // on every assignment

 private:
  using Request = std::function<CloudNotificationSettings(std::stop_token)>;
  void run(std::optional<std::string> success, Request request, Done done);
  void apply(const CloudNotificationSettings& settings);
  void setStatus(std::optional<Status> status);
  void fail(const std::exception_ptr& failure);

  CloudAccount& account_;
  Defaults& defaults_;
  std::shared_ptr<HTTPTransport> session_;
  std::string botAPIBaseURL_;
  Log logger_{"telegram"};
  std::unique_ptr<BackgroundWork> requests_;
  Observable<std::string> chatID_;
  Observable<bool> hasBotToken_;
  Observable<bool> isWorking_;
  std::optional<Status> status_;
};

}  // namespace vesk
