/*
 * Adapts TelegramSettings to the TelegramModel interface by passing each call straight on. It
 * keeps no state of its own, so the getters answer with what the settings hold at that moment, and
 * changes are reported through the settings' signals, which the constructor joins into changed().
 */
#pragma once
#include "App/Cloud/TelegramModel.h"

namespace vesk {

// The Notifications tab's view of the Telegram settings kept on the cloud service. Main thread.
class CloudTelegramModel final : public TelegramModel {
  Q_OBJECT
 public:
  explicit CloudTelegramModel(TelegramSettings& settings, QObject* parent = nullptr);

  std::string chatID() const override { return settings_.chatID(); }
  bool hasBotToken() const override { return settings_.hasBotToken(); }
  bool isWorking() const override { return settings_.isWorking(); }
  std::optional<Status> status() const override { return settings_.status(); }

  void load(std::function<void()> done) override { settings_.load(std::move(done)); }
  void saveBotToken(const std::string& token, std::function<void()> done) override {
    settings_.saveBotToken(token, std::move(done));
  }
  void removeBotToken() override { settings_.removeBotToken(); }
  void saveChatID(const std::string& chatID) override { settings_.saveChatID(chatID); }
  void sendTest() override { settings_.sendTest(); }
  void findChats(const std::string& token, std::function<void(std::vector<Chat>)> done) override {
    settings_.findChats(token, std::move(done));
  }

 private:
  // Borrowed, not owned: the settings must outlive this model.
  TelegramSettings& settings_;
};

}  // namespace vesk
