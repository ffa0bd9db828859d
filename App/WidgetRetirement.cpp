#include "App/WidgetRetirement.h"

#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/RunningPrograms.h"

namespace vesk::WidgetRetirement {

int retireAfterUpdate(Defaults& defaults, RunningPrograms& programs, const std::filesystem::path& widgetsExecutable,
                      long long build) {
  const long long last = defaults.integerValue(kLastLaunchedBuildKey).value_or(0);
  const int ended = build != last ? programs.kill(widgetsExecutable) : 0;
  try {
    defaults.set(kLastLaunchedBuildKey, build);
  } catch (const std::exception& error) {
    Log("app").error(std::string("Could not record the build: ") + error.what());
  }
  return ended;
}

}  // namespace vesk::WidgetRetirement
