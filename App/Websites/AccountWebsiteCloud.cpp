/*
 * Gives the website features their cloud access through the signed-in account. Each request runs
 * on a worker with its own copy of the client, converts the reply there into the types of
 * WebsiteCloud, and reports either a value or a failure to the completion. Account changes are
 * forwarded as accountChanged, after the time of the latest refresh has been noted.
 */
#include "App/Websites/AccountWebsiteCloud.h"

#include "App/Cloud/CloudAccount.h"
#include "App/Cloud/RequestOutcome.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk {

AccountWebsiteCloud::AccountWebsiteCloud(CloudAccount& account, const Clock& clock, QObject* parent)
    : WebsiteCloud(parent),
      account_(account),
      clock_(clock),
      // Three workers, so that a hung status request does not hold up an edit's sync.
      requests_(std::make_unique<BackgroundWork>("app.halvendrik.Vesk.websites", 3)) {
  // The refresh is noted before the signal, so listeners that ask for accountRefreshedAt() see the
  // new instant.
  connect(&account_, &CloudAccount::meChanged, this, [this] {
    noticeRefresh();
    emit accountChanged();
  });
}

AccountWebsiteCloud::~AccountWebsiteCloud() = default;

bool AccountWebsiteCloud::isSignedIn() const { return account_.isSignedIn(); }

std::optional<WebsiteCloud::Plan> AccountWebsiteCloud::plan() const {
  const auto& me = account_.me();
  if (!me) return std::nullopt;
  return Plan{me->maxSites, me->minIntervalMinutes};
}

// The account's own date serves only to detect a new refresh; the instant kept is the continuous
// clock's reading when that is noticed. Calling it again with an unchanged date leaves the instant
// alone, and Date::min() stands for no refresh and clears it.
void AccountWebsiteCloud::noticeRefresh() const {
  const auto at = account_.refreshedAt();
  if (at == seenRefresh_) return;
  seenRefresh_ = at;
  refreshedAt_ = at == Clock::Date::min() ? std::nullopt : std::optional(clock_.continuous());
}

std::optional<Clock::Instant> AccountWebsiteCloud::accountRefreshedAt() const {
  // Checks again on reading, in case the account was refreshed without a signal.
  noticeRefresh();
  return refreshedAt_;
}

void AccountWebsiteCloud::refreshAccount(std::function<void()> done) {
  account_.refresh([this, done = std::move(done)] {
    noticeRefresh();
    if (done) done();
  });
}

void AccountWebsiteCloud::handle(const Failure& failure) {
  // A failure without an underlying error has nothing to tell the account.
  if (failure.error) account_.handle(failure.error);
}

template <class T, class Work>
void AccountWebsiteCloud::request(Work work, Completion<T> done) {
  // A copy of the client: it shares the transport and reads the token itself on the worker.
  performRequest(*requests_, this, [client = account_.client(), work = std::move(work)](std::stop_token stop) -> T {
    return work(client, stop);
  },
                 [done = std::move(done)](RequestOutcome<T> outcome) {
                   // The value is dereferenced only past this return, so done is called exactly
                   // once per outcome.
                   if (outcome.failure) return done(Failure{cloudFailureText(outcome.failure), outcome.failure});
                   done(std::move(*outcome.value));
                 });
}

void AccountWebsiteCloud::siteStatuses(Completion<std::vector<Status>> done) {
  request<std::vector<Status>>(
      [](const CloudClient& client, std::stop_token stop) {
        std::vector<Status> statuses;
        // Every site gets an entry here, whereas syncSites drops those that don't convert.
        for (const auto& status : client.siteStatuses(stop))
          statuses.push_back({status.site.id, status.site.url, status.site.monitoredSite(), status.state()});
        return statuses;
      },
      std::move(done));
}

void AccountWebsiteCloud::syncSites(const std::vector<MonitoredSite>& sites, std::int64_t intervalMinutes,
                                    Completion<std::vector<MonitoredSite>> done) {
  // The sites are converted before the request starts, as the worker must not touch the caller's
  // vector.
  std::vector<CloudSite> sent;
  for (const auto& site : sites) sent.push_back(CloudSite::from(site, intervalMinutes));
  request<std::vector<MonitoredSite>>(
      [sent = std::move(sent)](const CloudClient& client, std::stop_token stop) {
        std::vector<MonitoredSite> stored;
        // The result is the server's list, not the one sent, and can be shorter: of three returned
        // sites with one that doesn't convert, two are reported.
        for (const auto& site : client.syncSites(sent, stop)) {
          if (auto converted = site.monitoredSite()) stored.push_back(std::move(*converted));
        }
        return stored;
      },
      std::move(done));
}

void AccountWebsiteCloud::history(const Uuid& siteID, Completion<SiteHistorySummary> done) {
  // The id is captured by value because the reference may be gone when the worker runs.
  request<SiteHistorySummary>(
      [siteID](const CloudClient& client, std::stop_token stop) { return client.history(siteID, stop).summary(); },
      std::move(done));
}

}  // namespace vesk
