// The controller's upkeep of the AI coding agents: which are installed, whether Codex trusts
// our hooks, and the pruning of old session records.
#include <nlohmann/json.hpp>

#include "App/AppController.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Sessions/CodexHookTrust.h"
#include "Core/Sessions/SessionSettings.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/Log.h"
#include "Platform/WidgetReload.h"

namespace vesk {

void AppController::publishInstalledAgents() {
  if (!deps_.sharedDefaults) return;
  std::set<Provider> installed;
  for (Provider provider : kAllProviders)
    if (AgentDetection::isInstalled(provider, deps_.home)) installed.insert(provider);
  if (installed == SessionSettings::installedProviders(*deps_.sharedDefaults)) return;
  try {
    SessionSettings::setInstalledProviders(*deps_.sharedDefaults, installed);
  } catch (const std::exception& error) {
    log().error(std::string("Could not publish the installed agents: ") + error.what());
    return;
  }
  reloadWidgets(WidgetReload::kAISessionsWidget);
}

void AppController::checkCodexHookTrust(Done done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  if (!tracksSessions_ || (deps_.codexAvailable && !deps_.codexAvailable())) {
    setCodexHooksNeedApproval(false);
    return finish();
  }
  if (!deps_.codexRequest) return finish();
  std::string params;
  try {
    params = nlohmann::json{{"cwds", nlohmann::json::array({deps_.home.string()})}}.dump();
  } catch (const nlohmann::json::exception&) {
    return finish();  // a home path that is not valid UTF-8
  }
  QPointer<AppController> self(this);
  deps_.codexRequest("hooks/list", params,
                     [self, finish](std::optional<std::string> reply, std::string error) {
                       if (self) {
                         if (!reply) {
                           self->log().error("Codex hook trust check failed: " + error);
                         } else if (auto untrusted = CodexHookTrust::untrustedHelperHooks(*reply)) {
                           self->setCodexHooksNeedApproval(*untrusted > 0);
                         }
                       }
                       finish();
                     });
}

void AppController::setCodexHooksNeedApproval(bool value) {
  // Without the shared suite a false value counts as stored and a true one does not.
  const bool stored = deps_.sharedDefaults ? sharedBool("codexHooksNeedApproval") == value : !value;
  if (value == codexHooksNeedApproval_ && stored) return;
  codexHooksNeedApproval_ = value;
  setSharedBool("codexHooksNeedApproval", value);
  reloadWidgets(WidgetReload::kAISessionsWidget);
}

void AppController::pruneSessions() { SessionStore::prune(deps_.scheduler->clock().now()); }

}  // namespace vesk
