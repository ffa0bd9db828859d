#include "App/Agents/AgentsFeature.h"

#include <QDBusConnection>

#include "App/Agents/AgentUpkeep.h"
#include "App/Agents/AgentLauncher.h"
#include "App/Agents/CodexSessionsResolver.h"
#include "App/Agents/HookInstaller.h"
#include "App/AppEnvironment.h"
#include "App/Providers/CodexAppServer.h"
#include "App/Agents/AgentsSettingsTabs.h"
#include "Core/Agents/SessionLink.h"
#include "Core/Sessions/SessionRecordsShare.h"
#include "Platform/DistributedNotifications.h"
#include "Platform/InstallLocation.h"
#include "Platform/Paths.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/DistributedNotificationObserver.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {
namespace {

// How long one read of the session records answers later askers (with no change in between):
// the start's reload, main-chat check and pruning come within seconds of each other.
constexpr std::chrono::seconds kKeepSessionRecords{60};

// One request to Codex's app server, off the main thread; the answer comes back on it.
void requestCodex(BackgroundWork& work, const std::string& method, const std::string& paramsJSON,
                  std::function<void(std::optional<std::string>, std::string)> done) {
  using Answer = std::pair<std::optional<std::string>, std::string>;
  work.run(
      nullptr,
      [method, paramsJSON](std::stop_token stop) {
        Answer answer;
        try {
          const CodexAppServer server(CodexAppServer::kTimeout);
          auto replies = server.requestBatch(method, {nlohmann::json::parse(paramsJSON)}, stop);
          if (!replies.empty()) answer.first = std::move(replies.front());
          else answer.second = "no reply";
        } catch (const std::exception& failure) {
          answer.second = failure.what();
        }
        return answer;
      },
      [done = std::move(done)](Answer answer) { done(std::move(answer.first), std::move(answer.second)); });
}

}  // namespace

// Lets the records of each read go once they have served the start, so that many records do
// not stay in memory: a while after the read, on the main loop's scheduler. Only the newest
// read's release lets anything go, so one timer, for the newest read heard of, serves.
struct AgentsFeature::RecordsRelease {
  Scheduler& scheduler;
  std::weak_ptr<SessionRecordsShare> records;
  std::uint64_t timedRead = 0;
  std::unique_ptr<Scheduler::Timer> timer;

  // What the share calls on its reading thread after each read.
  static SessionRecordsShare::AfterRead afterEachRead(std::weak_ptr<RecordsRelease> release) {
    return [release = std::move(release)](std::uint64_t read) {
      MainThread::post(release, [read](RecordsRelease& self) { self.releaseLater(read); });
    };
  }

  void releaseLater(std::uint64_t read) {
    // Reads on two threads may be heard of out of order; an older one has nothing left to let go.
    if (read < timedRead) return;
    timedRead = read;
    timer = scheduler.schedule(kKeepSessionRecords, kKeepSessionRecords / 10, [weak = records, read] {
      if (auto share = weak.lock()) share->release(read);
    });
  }
};

AgentsFeature::AgentsFeature(const AppEnvironment& environment, std::function<void()> refreshUsage)
    : recordsRelease_(std::make_shared<RecordsRelease>(RecordsRelease{.scheduler = environment.scheduler})),
      sessionRecords_(std::make_shared<SessionRecordsShare>(SessionStore::loadRecords,
                                                            RecordsRelease::afterEachRead(recordsRelease_))),
      launcher_(std::make_shared<AgentLauncher>(
          AgentLauncher::forThisMachine(environment.workspace, environment.scheduler, environment.notifier))),
      codexRequests_(std::make_unique<BackgroundWork>("app.halvendrik.Vesk.codex")),
      hookInstaller_(std::make_unique<HookInstaller>(InstallLocation::hookExecutable().string(), Paths::home())) {
  auto reloadWidgets = environment.reloadWidgets;
  recordsRelease_->records = sessionRecords_;
  sessionsReloader_ = std::make_unique<SessionsWidgetReloader>(SessionsWidgetReloader::Dependencies::forThisMachine(
      [reloadWidgets] { reloadWidgets(WidgetReload::kAISessionsWidget); }, environment.scheduler, sessionRecords_));
  // vesk-hook writes into the shared container; without one there is nothing to hear.
  if (environment.sharedDefaults) {
    notifications_ = std::make_unique<DistributedNotificationObserver>(
        QDBusConnection::sessionBus(), Paths::sharedContainerPath(), environment.scheduler);
    notifications_->watchFile(DistributedNotifications::kSessionsChanged, "Sessions/");
    notifications_->watchFile(DistributedNotifications::kClaudeLimitsChanged, "claude-limits.json");
    // Observed before the upkeep's own observer, which asks for the records again.
    notifications_->observe(DistributedNotifications::kSessionsChanged,
                            [records = sessionRecords_] { records->storeChanged(); });
  }

  AgentUpkeep::Dependencies agents;
  agents.defaults = &environment.defaults;
  agents.sharedDefaults = environment.sharedDefaults;
  agents.scheduler = &environment.scheduler;
  agents.home = Paths::home();
  agents.repairsHooks = environment.installed;
  agents.hookInstaller = hookInstaller_.get();
  agents.reloadWidgets = reloadWidgets;
  if (notifications_) {
    agents.observeNotification = [this](const char* name, std::function<void()> callback) {
      notifications_->observe(name, std::move(callback));
    };
  }
  agents.requestSessionsReload = [this] { sessionsReloader_->requestReload(); };
  agents.cancelSessionsReload = [this] { sessionsReloader_->cancel(); };
  agents.refreshUsage = std::move(refreshUsage);
  agents.codexAvailable = [] { return CodexAppServer(CodexAppServer::kTimeout).isAvailable(); };
  agents.codexRequest = [queue = codexRequests_.get()](const std::string& method, const std::string& params,
                                                       std::function<void(std::optional<std::string>, std::string)> done) {
    requestCodex(*queue, method, params, std::move(done));
  };
  agents.makeCodexSessionsResolver = [&scheduler = environment.scheduler,
                                      records = sessionRecords_](std::function<void()> changed) {
    return std::make_unique<CodexSessionsResolver>(std::move(changed),
                                                   CodexSessionsResolver::Dependencies::forThisMachine(scheduler, records));
  };
  agents.sessionRecords = sessionRecords_;
  agents.openRecordedSession = [launcher = launcher_](const Url& url, const SessionResume& resume) {
    launcher->openSession(url, resume);
  };
  upkeep_ = std::make_unique<AgentUpkeep>(std::move(agents));
}

AgentsFeature::~AgentsFeature() = default;

void AgentsFeature::openLink(const std::string& link) {
  if (auto provider = SessionLink::parseNewSession(link)) {
    if (auto url = SessionLink::newSessionURL(*provider, "")) launcher_->openAgentLink(*url, *provider);
    return;
  }
  upkeep_->openSession(link);
}

void AgentsFeature::cancelCodexRequests() { codexRequests_->cancelAll(); }

SettingsRows AgentsFeature::sessionTrackingRows() { return AgentsSettingsTabs::sessionTracking(*upkeep_); }
SettingsRows AgentsFeature::claudeLimitsRows() { return AgentsSettingsTabs::claudeLimits(*upkeep_); }

}  // namespace vesk
