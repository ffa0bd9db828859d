#pragma once
#include "App/Settings/AccountModel.h"

namespace vesk {

// The account while the app has no cloud client: never signed in, never working; a request
// says the service can't be reached.
class SignedOutAccount final : public AccountModel {
  Q_OBJECT
 public:
  using AccountModel::AccountModel;

  std::optional<Me> me() const override { return std::nullopt; }
  bool isWorking() const override { return false; }
  std::optional<std::string> error() const override { return error_; }
  std::optional<std::string> pendingEmail() const override { return std::nullopt; }
  std::string hiddenEmailDomain() const override { return "privaterelay.appleid.com"; }
  void abandonEmailSignIn() override { setError(std::nullopt); }
  void refresh() override {}
  void requestEmailCode(const std::string&) override { setError("The Vesk server can't be reached."); }
  void resendEmailCode() override { requestEmailCode({}); }
  void signInWithApple() override { requestEmailCode({}); }
  void verifyEmailCode(const std::string&) override {}
  void signOut() override {}
  void deleteAccount() override {}

 private:
  void setError(std::optional<std::string> error) {
    if (error == error_) return;
    error_ = std::move(error);
    emit changed();
  }
  std::optional<std::string> error_;
};

}  // namespace vesk
