/*
 * Passes reads and commands straight to the update checker and turns its separate change signals
 * into the model's single one. Nothing is cached, so a getter called after `changed` reads the
 * checker's current state.
 */
#include "App/Updates/CheckerUpdateModel.h"

#include "App/Updates/UpdateChecker.h"

namespace vesk {

CheckerUpdateModel::CheckerUpdateModel(UpdateChecker& checker, QObject* parent) : UpdateModel(parent), checker_(checker) {
  // The signals share one member pointer type, which lets a single loop connect them. `changed`
  // does not say which part moved, so a listener has to read again whatever it shows.
  for (auto signal : {&UpdateChecker::decisionChanged, &UpdateChecker::installingChanged,
                      &UpdateChecker::installErrorChanged, &UpdateChecker::checkingChanged,
                      &UpdateChecker::lastCheckChanged, &UpdateChecker::checkErrorChanged})
    connect(&checker_, signal, this, &UpdateModel::changed);
}

const UpdateDecision& CheckerUpdateModel::decision() const { return checker_.decision(); }
bool CheckerUpdateModel::isInstalling() const { return checker_.isInstalling(); }
const std::optional<std::string>& CheckerUpdateModel::installError() const { return checker_.installError(); }
bool CheckerUpdateModel::isChecking() const { return checker_.isChecking(); }
const std::optional<UpdateModel::Date>& CheckerUpdateModel::lastCheck() const { return checker_.lastCheck(); }
const std::optional<std::string>& CheckerUpdateModel::checkError() const { return checker_.checkError(); }
void CheckerUpdateModel::check() { checker_.check(); }
void CheckerUpdateModel::installUpdate() { checker_.installUpdate(); }

}  // namespace vesk
