/*
 * Gives the Account tab one model over three collaborators: the account, the browser step and the
 * session. Reads go to the account or the browser step at call time, so no copy is kept here and a
 * view has to read again after each changed signal. Both kinds of sign-in run in the account and
 * are given a callback that tells the session. The collaborators are held by reference and have to
 * outlive the model.
 */
#include "App/Cloud/CloudAccountModel.h"

#include "App/Cloud/CloudAccount.h"
#include "App/Cloud/CloudSession.h"
#include "App/Cloud/WebAuthenticationSession.h"

namespace vesk {

CloudAccountModel::CloudAccountModel(CloudAccount& account, WebAuthenticationSession& browser, CloudSession& session,
                                     QObject* parent)
    : AccountModel(parent), account_(account), browser_(browser), session_(session) {
  // The list compiles only while the four signals share one signature; a signal with other
  // parameters needs a connect of its own.
  for (auto signal : {&CloudAccount::meChanged, &CloudAccount::isWorkingChanged, &CloudAccount::errorChanged,
                      &CloudAccount::pendingEmailChanged})
    connect(&account_, signal, this, &AccountModel::changed);
}

std::optional<AccountModel::Me> CloudAccountModel::me() const {
  const auto& me = account_.me();
  if (!me) return std::nullopt;
  return Me{me->email, me->plan, me->maxSites, me->minIntervalMinutes};
}

bool CloudAccountModel::isWorking() const { return account_.isWorking(); }
std::optional<std::string> CloudAccountModel::error() const { return account_.error(); }

std::optional<std::string> CloudAccountModel::pendingEmail() const {
  if (const auto& pending = account_.pendingEmail()) return pending->email;
  return std::nullopt;
}

bool CloudAccountModel::isWaitingForBrowser() const { return browser_.isWaiting(); }

void CloudAccountModel::abandonEmailSignIn() {
  account_.setPendingEmail(std::nullopt);
  // The error goes together with the pending address, so a message about that attempt does not
  // outlive it.
  account_.setError(std::nullopt);
  emit changed();
}

void CloudAccountModel::refresh() { account_.refresh(); }
void CloudAccountModel::requestEmailCode(const std::string& email) { account_.requestEmailCode(email); }

void CloudAccountModel::resendEmailCode() {
  // Without a pending address there is nobody to send to, and the call does nothing.
  if (const auto& pending = account_.pendingEmail()) account_.requestEmailCode(pending->email);
}

void CloudAccountModel::signInWithApple() {
  // The browser step starts and ends without a signal of its own: the tab hears of both here.
  auto authenticate = [this, inner = browser_.authenticate()](const std::string& url,
                                                               CloudAccount::AuthenticationFinish finish) {
    // The account gets the result before changed goes out, so a view that reads on the signal does
    // not run ahead of it.
    inner(url, [this, finish = std::move(finish)](std::optional<std::string> link, std::exception_ptr failure) {
      finish(std::move(link), std::move(failure));
      emit changed();
    });
    emit changed();
  };
  account_.signInWithApple(std::move(authenticate), [this] { session_.didSignIn(); });
}

void CloudAccountModel::cancelAppleSignIn() { browser_.cancel(); }

void CloudAccountModel::verifyEmailCode(const std::string& code) {
  account_.verifyEmailCode(code, [this] { session_.didSignIn(); });
}

void CloudAccountModel::signOut() { session_.signOut(); }
void CloudAccountModel::deleteAccount() { session_.deleteAccount(); }

}  // namespace vesk
