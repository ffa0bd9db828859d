#pragma once
#include <QObject>

#include <functional>

#include "PlatformUI/Service.h"

namespace vesk {

class CloudAccount;
class TelegramSettings;

// The cloud account's part in a run of the app: at start it resumes the session kept from the
// last run, and it follows every sign-in, sign-out and deletion with what goes with the account
// (its websites, the Telegram settings). Stopping ends the account's and the Telegram settings'
// requests. Main thread only.
class CloudSession : public QObject, public Service {
  Q_OBJECT
 public:
  using Done = std::function<void()>;

  struct Dependencies {
    CloudAccount* account = nullptr;       // required
    TelegramSettings* telegram = nullptr;  // required
    // Merges the local sites into the account's after a sign-in and takes the account's.
    std::function<void(Done then)> adoptSites;
    // Drops the account's sites once the account is gone.
    std::function<void()> forgetSites;
  };

  explicit CloudSession(Dependencies dependencies, QObject* parent = nullptr);

  // A session kept from the last run is refreshed; while it holds, the account's sites are
  // adopted and then the Telegram values an older version kept here move to the service.
  void start() override;
  void stop() override;

  // After a sign-in that left the account signed in: adopts its sites, moves the old Telegram
  // values to the service, then loads the Telegram settings.
  void didSignIn(Done done = {});
  void signOut(Done done = {});
  void deleteAccount(Done done = {});

 private:
  Dependencies deps_;
  CloudAccount& account_;
  TelegramSettings& telegram_;
};

}  // namespace vesk
