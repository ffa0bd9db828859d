#pragma once
#include <filesystem>

namespace vesk {

class Defaults;
class RunningPrograms;

// Ends widget-host processes left running by an older build, so the desktop starts the new one.
namespace WidgetRetirement {

inline constexpr const char* kLastLaunchedBuildKey = "lastLaunchedBuild";

// When `build` differs from the build stored in `defaults`, ends every process that runs
// `widgetsExecutable`; then stores `build`. Returns how many processes were ended.
int retireAfterUpdate(Defaults& defaults, RunningPrograms& programs, const std::filesystem::path& widgetsExecutable,
                      long long build);

}  // namespace WidgetRetirement
}  // namespace vesk
