/*
 * Builds the refresher from the environment's defaults and clock, then hands it to the service,
 * whose refresh closure shares ownership of it.
 */
#include "App/Providers/UsageFeature.h"

#include "App/AppEnvironment.h"
#include "App/Providers/UsageRefreshService.h"
#include "App/Providers/UsageRefresher.h"
#include "Platform/WidgetReload.h"

namespace vesk {

UsageFeature::UsageFeature(const AppEnvironment& environment, std::function<void(Done)> afterPass) {
  refresher_ = UsageRefresher::live(environment.defaults, environment.clock, [reload = environment.reloadWidgetsNow] {
    reload(WidgetReload::kAILimitsWidget);
  });
  auto usage = UsageRefreshService::Dependencies::forThisMachine(refresher_, environment.scheduler);
  usage.afterPass = std::move(afterPass);
  service_ = std::make_unique<UsageRefreshService>(std::move(usage));
}

// Defined here because unique_ptr needs the complete UsageRefreshService to delete it, and the
// header only forward-declares it.
UsageFeature::~UsageFeature() = default;

}  // namespace vesk
