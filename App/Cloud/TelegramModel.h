#pragma once
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/Cloud/TelegramSettings.h"
#include "Core/WebsiteMonitoring/TelegramChat.h"

namespace vesk {

// The Telegram alert settings kept on the Vesk server, as the Notifications tab sees them.
// The cloud Telegram settings implement it; every operation finishes on the main thread, updates the
// state and reports through changed(). The token and chat-id forms are checked there.
class TelegramModel : public QObject {
  Q_OBJECT
 public:
  using Chat = TelegramChat;
  using Status = TelegramSettings::Status;

  using QObject::QObject;

  virtual std::string chatID() const = 0;  // empty = none on the server
  virtual bool hasBotToken() const = 0;
  virtual bool isWorking() const = 0;
  virtual std::optional<Status> status() const = 0;

  virtual void load(std::function<void()> done) = 0;
  virtual void saveBotToken(const std::string& token, std::function<void()> done) = 0;
  virtual void removeBotToken() = 0;
  virtual void saveChatID(const std::string& chatID) = 0;
  virtual void sendTest() = 0;
  // Asks Telegram, from this computer, who wrote to the bot; the token is not stored.
  virtual void findChats(const std::string& token, std::function<void(std::vector<Chat>)> done) = 0;

 signals:
  void changed();
};

}  // namespace vesk
