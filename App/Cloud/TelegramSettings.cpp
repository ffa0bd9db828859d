/*
 * Sends Telegram operations to a background queue and brings their results back to the main
 * thread, where the mirrored members change. The load, save and remove operations share run(): the
 * service answers with its settings, apply() copies them in, and a failure goes through fail().
 * sendTest(), findChats() and migrateLegacySettings() yield other results, so they call
 * performRequest() themselves. The work functions hold their own client or session and leave the
 * members alone; only the result handlers use `this`.
 */
#include "App/Cloud/TelegramSettings.h"

#include "App/Cloud/CloudAccount.h"
#include "App/Cloud/KeychainItem.h"
#include "App/Cloud/RequestOutcome.h"
#include "Core/Sessions/UnicodeText.h"
#include "Core/WebsiteMonitoring/TelegramAPI.h"
#include "Platform/Defaults.h"
#include "Platform/StringTable.h"
#include "Platform/Url.h"

namespace vesk {
namespace {

void call(const TelegramSettings::Done& done) {
  if (done) done();
}

}  // namespace

TelegramSettings::TelegramSettings(CloudAccount& account, Defaults& defaults, std::shared_ptr<HTTPTransport> session,
                                   std::string botAPIBaseURL, QObject* parent)
    : QObject(parent),
      account_(account),
      defaults_(defaults),
      session_(std::move(session)),
      botAPIBaseURL_(std::move(botAPIBaseURL)),
      requests_(std::make_unique<BackgroundWork>("app.halvendrik.Vesk.telegram", 2)),
      chatID_("", [this] { emit chatIDChanged(); }),
      hasBotToken_(false, [this] { emit hasBotTokenChanged(); }),
      isWorking_(false, [this] { emit isWorkingChanged(); }) {}

// Defined here because the header only forward-declares BackgroundWork, and the unique_ptr needs
// the full type to delete it.
TelegramSettings::~TelegramSettings() = default;

std::string TelegramSettings::liveBotAPIBaseURL(const Defaults& defaults) {
  const auto stored = defaults.stringValue(TelegramAPI::kHostKey);
  return "https://" + (stored && Url::isHostName(*stored) ? *stored : std::string(TelegramAPI::kDefaultHost)) + "/";
}

void TelegramSettings::stop() {
  requests_->cancelAll();
  // The dropped results never reach the handlers that would clear this flag, so it is cleared
  // here.
  isWorking_ = false;
}

void TelegramSettings::setStatus(std::optional<Status> status) {
  status_ = std::move(status);
  emit statusChanged();
}

void TelegramSettings::apply(const CloudNotificationSettings& settings) {
  chatID_ = settings.telegramChatId;
  hasBotToken_ = settings.hasCustomBotToken;
}

void TelegramSettings::fail(const std::exception_ptr& failure) {
  account_.handle(failure);  // a 401 signs the user out everywhere
  setStatus(Status{cloudFailureText(failure), true});
}

void TelegramSettings::run(std::optional<std::string> success, Request request, Done done) {
  isWorking_ = true;
  performRequest(
      *requests_, this, std::move(request),
      [this, success = std::move(success), done = std::move(done)](RequestOutcome<CloudNotificationSettings> outcome) {
        if (outcome.failure) {
          fail(outcome.failure);
        } else {
          apply(*outcome.value);
          // An operation without a success text clears the status, so an old error does not stay
          // after a good load.
          setStatus(success ? std::optional(Status{*success, false}) : std::nullopt);
        }
        // Cleared before the callback, which may read isWorking() or start the next operation.
        isWorking_ = false;
        call(done);
      });
}

void TelegramSettings::load(Done done) {
  // client() is called here, on the main thread; the worker uses only the captured client and
  // never touches account_.
  run(std::nullopt, [client = account_.client()](std::stop_token stop) { return client.notificationSettings(stop); },
      std::move(done));
}

void TelegramSettings::saveBotToken(const std::string& token, Done done) {
  const std::string trimmed(UnicodeText::trim(token, UnicodeText::isWhitespaceOrNewline));
  // Malformed input is reported at once: no request starts and isWorking_ stays as it was, but
  // `done` still runs, before this method returns.
  if (!TelegramAPI::isBotToken(trimmed)) {
    setStatus(Status{localized("The bot token isn't valid."), true});
    return call(done);
  }
  run(localized("Saved on the server."),
      [client = account_.client(), trimmed](std::stop_token stop) {
        return client.updateNotificationSettings(std::nullopt, trimmed, stop);
      },
      std::move(done));
}

void TelegramSettings::removeBotToken(Done done) {
  run(std::nullopt,
      [client = account_.client()](std::stop_token stop) {
        // Removal is an update with an empty token; none would mean that no token is given.
        return client.updateNotificationSettings(std::nullopt, std::string(), stop);
      },
      std::move(done));
}

void TelegramSettings::saveChatID(const std::string& chatID, Done done) {
  const std::string trimmed(UnicodeText::trim(chatID, UnicodeText::isSpaceOrTab));
  // Empty text skips the form check, so a cleared field goes to the service as an empty chat id.
  if (!trimmed.empty() && !TelegramAPI::isChatID(trimmed)) {
    setStatus(Status{localized("Set a valid chat ID first."), true});
    return call(done);
  }
  run(localized("Saved on the server."),
      [client = account_.client(), trimmed](std::stop_token stop) {
        return client.updateNotificationSettings(trimmed, std::nullopt, stop);
      },
      std::move(done));
}

void TelegramSettings::sendTest(Done done) {
  isWorking_ = true;
  auto work = [client = account_.client()](std::stop_token stop) {
    client.sendTelegramTest(stop);
    // The outcome stores a value and an optional cannot hold void, so the worker returns a dummy
    // true.
    return true;
  };
  performRequest(
      *requests_, this, std::move(work),
      [this, done = std::move(done)](RequestOutcome<bool> outcome) {
        if (outcome.failure) fail(outcome.failure);
        else setStatus(Status{localized("Sent."), false});
        isWorking_ = false;
        call(done);
      });
}

void TelegramSettings::findChats(const std::string& token, std::function<void(std::vector<TelegramChat>)> done) {
  auto finish = [done](std::vector<TelegramChat> chats) {
    if (done) done(std::move(chats));
  };
  const std::string trimmed(UnicodeText::trim(token, UnicodeText::isWhitespaceOrNewline));
  auto request = TelegramAPI::updatesRequest(trimmed, botAPIBaseURL_);
  if (!request) {
    setStatus(Status{localized("The bot token isn't valid."), true});
    return finish({});
  }
  isWorking_ = true;
  auto work = [session = session_, request = *request](std::stop_token stop) { return session->data(request, stop); };
  performRequest(
      *requests_, this, std::move(work),
      [this, finish](RequestOutcome<Http::Response> outcome) {
        const Status unreachable{localized("Telegram can't be reached."), true};
        std::vector<TelegramChat> found;
        // These failures bypass fail(): they come from the Bot API, not the cloud service, and
        // must not reach account_.handle(), which could sign the user out.
        if (outcome.failure) {
          setStatus(unreachable);
        } else if (outcome.value->status == 200) {
          // An empty list means the bot answered but has no chat to offer, so the text asks for a
          // message; 3 chats give "Found 3 chats."
          found = TelegramAPI::chats(outcome.value->body);
          if (found.empty()) setStatus(Status{localized("No messages yet. Send the bot a message and try again."), true});
          else setStatus(Status{localized("Found ") + std::to_string(found.size()) + localized(" chats."), false});
        } else if (auto description = TelegramAPI::errorDescription(outcome.value->body)) {
          setStatus(Status{*description, true});
        } else {
          setStatus(unreachable);
        }
        isWorking_ = false;
        finish(std::move(found));
      });
}

void TelegramSettings::migrateLegacySettings(Done done) {
  const std::string chatID(
      UnicodeText::trim(defaults_.stringValue(kLegacyChatIDKey).value_or(""), UnicodeText::isSpaceOrTab));
  struct Moved {
    std::optional<CloudNotificationSettings> settings;  // none: nothing to move
  };
  auto work = [client = account_.client(), chatID](std::stop_token stop) {
    const auto token = KeychainItem::legacyTelegramBotToken().read();
    if (!token && chatID.empty()) return Moved{};
    // An empty old chat id goes as none, not as the empty text that saveChatID() sends for a
    // cleared field.
    return Moved{client.updateNotificationSettings(chatID.empty() ? std::nullopt : std::optional(chatID), token, stop)};
  };
  performRequest(
      *requests_, this, std::move(work),
      [this, done = std::move(done)](RequestOutcome<Moved> outcome) {
        if (outcome.failure) {
          // A failure goes to the account and the log, not to status_, and the old values stay for
          // another try.
          account_.handle(outcome.failure);
          logger_.error("Telegram migration failed: " + cloudFailureText(outcome.failure));
        } else if (outcome.value->settings) {
          // The old values are removed only from here on, once the service has accepted them.
          apply(*outcome.value->settings);
          try {
            defaults_.remove(kLegacyChatIDKey);
            defaults_.remove(kLegacyAlertsKey);
          } catch (const std::exception& failure) {
            logger_.error(std::string("Could not remove the old Telegram settings: ") + failure.what());
          }
          KeychainItem::legacyTelegramBotToken().remove();
          logger_.notice("Moved Telegram settings to the server");
        }
        call(done);
      });
}

}  // namespace vesk
