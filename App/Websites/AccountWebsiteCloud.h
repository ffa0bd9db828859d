#pragma once
#include <memory>
#include <optional>

#include "App/Websites/WebsiteCloud.h"
#include "Platform/Clock.h"

namespace vesk {

class BackgroundWork;
class CloudAccount;

// The monitor's WebsiteCloud over the app's CloudAccount: requests go through the account's
// client on a small pool of its own, answers and failures come back converted to the website
// model on the main thread while this object lives.
class AccountWebsiteCloud final : public WebsiteCloud {
  Q_OBJECT
 public:
  // `clock` gives the continuous time the account refresh is dated with: the account keeps a
  // wall-clock date, which a clock change would move.
  AccountWebsiteCloud(CloudAccount& account, const Clock& clock, QObject* parent = nullptr);
  ~AccountWebsiteCloud() override;

  bool isSignedIn() const override;
  std::optional<Plan> plan() const override;
  std::optional<Clock::Instant> accountRefreshedAt() const override;
  void refreshAccount(std::function<void()> done) override;
  void handle(const Failure& failure) override;

  void siteStatuses(Completion<std::vector<Status>> done) override;
  void syncSites(const std::vector<MonitoredSite>& sites, std::int64_t intervalMinutes,
                 Completion<std::vector<MonitoredSite>> done) override;
  void history(const Uuid& siteID, Completion<SiteHistorySummary> done) override;

 private:
  template <class T, class Work>
  void request(Work work, Completion<T> done);
  // Dates a refresh of the account the first time it is seen.
  void noticeRefresh() const;

  CloudAccount& account_;
  const Clock& clock_;
  std::unique_ptr<BackgroundWork> requests_;
  mutable Clock::Date seenRefresh_ = Clock::Date::min();
  mutable std::optional<Clock::Instant> refreshedAt_;
};

}  // namespace vesk
