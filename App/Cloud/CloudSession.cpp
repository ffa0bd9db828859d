/*
 * Chains the account's asynchronous calls with the site and Telegram work that depends on them,
 * each step starting in the callback of the one before.
 */
#include "App/Cloud/CloudSession.h"

#include "App/Cloud/CloudAccount.h"
#include "App/Cloud/TelegramSettings.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

// The references are bound through `deps_`, which is declared before them, so both pointers must
// be set.
CloudSession::CloudSession(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), account_(*deps_.account), telegram_(*deps_.telegram) {}

void CloudSession::start() {
  MainThread::post(this, [this] {
    account_.refresh([this] {
      // The refresh can end with the session gone; sites and Telegram values are then left alone.
      if (!account_.isSignedIn()) return;
      deps_.adoptSites([this] { telegram_.migrateLegacySettings(); });
    });
  });
}

void CloudSession::stop() {
  telegram_.stop();
  account_.stop();
}

void CloudSession::didSignIn(Done done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  // `done` still runs when nobody is signed in, so a caller waiting for it isn't left hanging.
  if (!account_.isSignedIn()) return finish();
  deps_.adoptSites([this, finish] { telegram_.migrateLegacySettings([this, finish] { telegram_.load(finish); }); });
}

void CloudSession::signOut(Done done) {
  account_.signOut([this, done = std::move(done)] {
    deps_.forgetSites();
    if (done) done();
  });
}

void CloudSession::deleteAccount(Done done) {
  account_.deleteAccount([this, done = std::move(done)] {
    // A deletion that failed leaves the account, and its sites, as they were.
    if (!account_.isSignedIn()) deps_.forgetSites();
    if (done) done();
  });
}

}  // namespace vesk
