#pragma once
#include <QObject>
#include <array>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Websites/AlertDelivering.h"
#include "App/Websites/SiteInputError.h"
#include "App/Websites/WebsiteCloud.h"
#include "Core/SiteHistory/SiteHistorySummary.h"
#include "Core/WebsiteMonitoring/MonitoredSite.h"
#include "Core/WebsiteMonitoring/SiteState.h"
#include "Core/WebsitesSnapshot/WebsitesSnapshot.h"
#include "Platform/Defaults.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/PeriodicTask.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/Service.h"

namespace vesk {

// The user's monitored sites, kept in step with the cloud service: polls the service's verdicts
// every 60 s, raises alerts when a site goes down or comes back, refreshes the account and the
// 24-hour uptime at most every 900 s and writes websites.json for the widget (also at once when
// the user is signed out, wherever that happened). Main thread only; every request is
// asynchronous and the answer applied last wins.
class WebsiteMonitor : public QObject, public Service {
  Q_OBJECT
 public:
  static constexpr std::array<std::int64_t, 7> kIntervalChoices = {1, 2, 3, 4, 5, 15, 30};
  static constexpr std::int64_t kDefaultInterval = 5;
  static constexpr const char* kSitesKey = "monitoredSites";
  static constexpr const char* kIntervalKey = "websiteCheckIntervalMinutes";
  static constexpr const char* kMigratedKey = "cloudSitesMigratedFor";

  struct Dependencies {
    WebsiteCloud& cloud;
    AlertDelivering& notifier;
    Defaults& defaults;
    Scheduler& scheduler;
    // The interface locale alerts are written for.
    std::function<std::string()> locale;
    // Writes websites.json; throws on failure.
    std::function<void(const WebsitesSnapshot&)> saveSnapshot;
    // Asks the widget host to reload the websites widget.
    std::function<void()> reloadWidget;
    bool publishesToWidget = true;
  };
  using Done = std::function<void()>;

  explicit WebsiteMonitor(Dependencies dependencies, QObject* parent = nullptr);
  ~WebsiteMonitor() override;

  const std::vector<MonitoredSite>& sites() const { return sites_.get(); }
  const std::map<Uuid, SiteState>& states() const { return states_.get(); }
  bool isSyncing() const { return isSyncing_.get(); }
  const std::optional<std::string>& lastError() const { return lastError_.get(); }
  const std::map<Uuid, double>& uptimeDay() const { return uptimeDay_.get(); }
  std::int64_t intervalMinutes() const { return intervalMinutes_.get(); }
  // The site's state; unknown without a result when the service reported nothing for it.
  SiteState state(const MonitoredSite& site) const;
  WebsiteCloud& cloud() const { return cloud_; }

  void start() override;
  void stop() override;
  bool isLooping() const { return loop_ != nullptr; }

  // One poll. Does nothing while signed out.
  void refresh(Done done = {});
  // Merges the local list into the signed-in account's sites (once), caps it at the plan.
  void adoptAccount(Done done = {});
  // Drops everything that belongs to the account and publishes the signed-out state.
  void forgetAccount();
  // The site's history; none when the request failed (the failure becomes lastError).
  void historySummary(const MonitoredSite& site, std::function<void(std::optional<SiteHistorySummary>)> done);

  // Editing. The fields come exactly as typed; the answer is none when the change was made.
  using InputAnswer = std::function<void(std::optional<SiteInputError>)>;
  void add(const std::string& name, const std::string& address, const std::string& keyword, InputAnswer done);
  void update(const MonitoredSite& site, const std::string& name, const std::string& address, const std::string& keyword,
              InputAnswer done);
  void remove(const MonitoredSite& site, Done done = {});
  void setEnabled(bool enabled, const MonitoredSite& site, Done done = {});
  void setIntervalMinutes(std::int64_t minutes);

  // Name: trimmed, at most 100 characters. Keyword: trimmed, at most 200, none when empty.
  static std::string cleanName(const std::string& name);
  static std::optional<std::string> cleanKeyword(const std::string& keyword);
  // The interval the service gets: the user's, raised to the plan's minimum (5 without a plan).
  static std::int64_t syncedInterval(std::int64_t chosen, const std::optional<WebsiteCloud::Plan>& plan);
  // Whether two snapshots differ in what the widget shows (not latency, check time or date).
  static bool looksTheSame(const WebsitesSnapshot& a, const WebsitesSnapshot& b, Dates::Date now);

 signals:
  void sitesChanged();
  void statesChanged();
  void isSyncingChanged();
  void lastErrorChanged();
  void uptimeDayChanged();
  void intervalMinutesChanged();

 private:
  void push(Done done);
  void persist();
  void apply(const std::vector<WebsiteCloud::Status>& statuses, bool announce);
  void publishForWidget();
  void signInStateChanged();
  void refreshUptimeIfDue(Done done);
  void report(const WebsiteCloud::Failure& failure);
  void refreshSoon();
  void announce(const MonitoredSite& site, const SiteAlert& alert);
  WebsitesSnapshot snapshotNow() const;

  WebsiteCloud& cloud_;
  AlertDelivering& notifier_;
  Defaults& defaults_;
  Scheduler& scheduler_;
  std::function<std::string()> locale_;
  std::function<void(const WebsitesSnapshot&)> saveSnapshot_;
  std::function<void()> reloadWidget_;
  bool publishesToWidget_;

  Observable<std::vector<MonitoredSite>> sites_;
  Observable<std::map<Uuid, SiteState>> states_;
  Observable<bool> isSyncing_;
  Observable<std::optional<std::string>> lastError_;
  Observable<std::map<Uuid, double>> uptimeDay_;
  Observable<std::int64_t> intervalMinutes_;

  std::unique_ptr<PeriodicTask> loop_;
  std::optional<Clock::Instant> uptimeRefreshedAt_;  // none = the distant past
  std::optional<WebsitesSnapshot> publishedForWidget_;
  std::list<std::unique_ptr<Scheduler::Timer>> earlyPolls_;
  // Answers reach the monitor only while it lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vesk
