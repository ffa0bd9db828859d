/*
 * Shows the update views any state a test chooses, through setters that store a value and emit
 * changed. The views' requests to check or install only raise counters, so the test itself moves
 * the model on, for example with setChecking(true) and later setLastCheck.
 */
#pragma once
#include <optional>
#include <string>
#include <utility>

#include "App/Updates/UpdateModel.h"

namespace vesk::test {

// The update views' model with its state set by the test; counts the requests the views make.
class FakeUpdateModel final : public UpdateModel {
 public:
  const UpdateDecision& decision() const override { return decision_; }
  bool isInstalling() const override { return installing_; }
  const std::optional<std::string>& installError() const override { return installError_; }
  bool isChecking() const override { return checking_; }
  const std::optional<Date>& lastCheck() const override { return lastCheck_; }
  const std::optional<std::string>& checkError() const override { return checkError_; }
  void check() override { ++checks; }
  void installUpdate() override { ++installs; }

  void setDecision(UpdateDecision decision) { change(decision_, std::move(decision)); }
  void setInstalling(bool on, std::optional<std::string> error = std::nullopt) {
    // Stored before change emits, so one signal covers both fields and a listener sees them agree.
    // Leaving out the error clears the earlier one.
    installing_ = on;
    change(installError_, std::move(error));
  }
  void setChecking(bool on) { change(checking_, on); }
  void setLastCheck(std::optional<Date> date) { change(lastCheck_, date); }
  void setCheckError(std::optional<std::string> error) { change(checkError_, std::move(error)); }

  int checks = 0;
  int installs = 0;

 private:
  // Emits on every call, even when the new value equals the old one.
  template <class T>
  void change(T& field, T value) {
    field = std::move(value);
    emit changed();
  }

  UpdateDecision decision_;
  bool installing_ = false;
  std::optional<std::string> installError_;
  bool checking_ = false;
  std::optional<Date> lastCheck_;
  std::optional<std::string> checkError_;
};

}  // namespace vesk::test
