#include "App/Updates/UpdatesFeature.h"

#include "App/AppEnvironment.h"
#include "App/Settings/SettingsTabs.h"
#include "App/Settings/UpdateCheckModel.h"
#include "PlatformUI/Workspace.h"

namespace vesk {

UpdatesFeature::UpdatesFeature(const AppEnvironment& environment, std::string version, long long build)
    : environment_(environment),
      version_(std::move(version)),
      build_(build),
      checker_(std::make_unique<UpdateCheckModel>()) {}

UpdatesFeature::~UpdatesFeature() = default;

SettingsPage UpdatesFeature::aboutPage() {
  return SettingsTabs::about(*checker_, {version_, build_,
                                         [workspace = environment_.workspace](const QUrl& url) { workspace->open(url); },
                                         [clock = environment_.clock] { return clock->now(); }});
}

}  // namespace vesk
