#pragma once
#include <memory>
#include <string>

#include "App/Settings/SettingsPage.h"

namespace vesk {

class UpdateCheckModel;
class UpdateStatusSource;
struct AppEnvironment;

// Updates of the app. Until the app checks for updates it holds an idle checker: up to date,
// nothing gated. Built once by the app.
class UpdatesFeature {
 public:
  UpdatesFeature(const AppEnvironment& environment, std::string version, long long build);
  ~UpdatesFeature();

  // The checker whose decision closes the update gate; none while the app has no checker.
  UpdateStatusSource* status() { return nullptr; }

  // The About tab: the version, the update check and the links.
  SettingsPage aboutPage();

 private:
  const AppEnvironment& environment_;
  std::string version_;
  long long build_;
  std::unique_ptr<UpdateCheckModel> checker_;
};

}  // namespace vesk
