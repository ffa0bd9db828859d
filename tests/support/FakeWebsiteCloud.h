#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "App/Websites/WebsiteCloud.h"

namespace vesk::test {

// The cloud service as the website monitor sees it: a list of statuses the test sets, a sync
// that stores what it was sent (keeping the states it knew by id) and answers it, histories per
// site. Every call is recorded. With `holding`, answers wait until release() so that tests can
// interleave operations.
class FakeWebsiteCloud final : public WebsiteCloud {
 public:
  struct Sync {
    std::vector<MonitoredSite> sites;
    std::int64_t intervalMinutes;
  };

  bool signedIn = true;
  std::optional<Plan> account = Plan{10, 5};
  std::optional<Clock::Instant> refreshedAt;
  std::function<Clock::Instant()> now;  // what refreshAccount() stores
  std::vector<Status> remote;
  std::optional<Failure> statusFailure;
  std::optional<Failure> syncFailure;
  std::map<Uuid, Answer<SiteHistorySummary>> histories;
  bool holding = false;

  std::vector<std::string> calls;
  std::vector<Sync> syncs;
  std::vector<std::string> handled;

  static Failure failure(std::string message) { return {std::move(message), nullptr}; }

  static Status status(const MonitoredSite& site, SiteState state) {
    return {site.id, site.url.text(), site, std::move(state)};
  }

  // Signs the user out as the account does after a 401: the state changes and is announced.
  void signOut() {
    signedIn = false;
    account.reset();
    emit accountChanged();
  }

  void release() {
    while (!held_.empty()) {
      auto next = std::move(held_.front());
      held_.erase(held_.begin());
      next();
    }
  }

  bool isSignedIn() const override { return signedIn; }
  std::optional<Plan> plan() const override { return account; }
  std::optional<Clock::Instant> accountRefreshedAt() const override { return refreshedAt; }
  void refreshAccount(std::function<void()> done) override {
    calls.push_back("account");
    if (now) refreshedAt = now();
    answer(std::move(done));
  }
  void handle(const Failure& failure) override { handled.push_back(failure.message); }

  void siteStatuses(Completion<std::vector<Status>> done) override {
    calls.push_back("statuses");
    answer([this, done] {
      if (statusFailure) return done(*statusFailure);
      done(remote);
    });
  }
  void syncSites(const std::vector<MonitoredSite>& sites, std::int64_t intervalMinutes,
                 Completion<std::vector<MonitoredSite>> done) override {
    calls.push_back("sync");
    syncs.push_back({sites, intervalMinutes});
    answer([this, sites, done] {
      if (syncFailure) return done(*syncFailure);
      std::vector<Status> stored;
      for (const auto& site : sites) {
        SiteState state;
        for (const auto& known : remote) {
          if (known.id == site.id && known.urlText == site.url.text()) state = known.state;
        }
        stored.push_back(status(site, state));
      }
      remote = stored;
      done(sites);
    });
  }
  void history(const Uuid& siteID, Completion<SiteHistorySummary> done) override {
    calls.push_back("history " + siteID.text());
    answer([this, siteID, done] {
      auto found = histories.find(siteID);
      if (found == histories.end()) return done(failure("no history"));
      done(found->second);
    });
  }

 private:
  void answer(std::function<void()> reply) {
    if (holding) {
      held_.push_back(std::move(reply));
    } else {
      reply();
    }
  }
  std::vector<std::function<void()>> held_;
};

}  // namespace vesk::test
