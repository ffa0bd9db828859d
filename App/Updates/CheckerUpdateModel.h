/*
 * Adapts an UpdateChecker to the UpdateModel interface, so views can use it without knowing the
 * checker. It stores no update state of its own.
 */
#pragma once
#include "App/Updates/UpdateModel.h"

namespace vesk {

class UpdateChecker;

// The update views' model over the app's one update checker.
class CheckerUpdateModel final : public UpdateModel {
  Q_OBJECT
 public:
  explicit CheckerUpdateModel(UpdateChecker& checker, QObject* parent = nullptr);

  const UpdateDecision& decision() const override;
  bool isInstalling() const override;
  const std::optional<std::string>& installError() const override;
  bool isChecking() const override;
  const std::optional<Date>& lastCheck() const override;
  const std::optional<std::string>& checkError() const override;
  void check() override;
  void installUpdate() override;

 private:
  // Not owned: the checker must outlive this object, because the getters and commands go through
  // it.
  UpdateChecker& checker_;
};

}  // namespace vesk
