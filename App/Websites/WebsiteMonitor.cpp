/*
 * Keeps the monitored sites, their states and uptimes in memory, saves the list locally and
 * exchanges it with the cloud service. Polls go through refresh and apply, which replace list and
 * states with the service's answer, compare old and new health for alerts and publish a snapshot
 * for the widget. Edits change and save the local list first; push then sends the whole list and
 * applies what comes back without alerts. Answers arrive in callbacks that share the alive_ flag
 * and test it before they touch the monitor.
 */
#include "App/Websites/WebsiteMonitor.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "Core/Sessions/UnicodeText.h"
#include "Core/WebsiteMonitoring/SiteURL.h"
#include "Core/WebsitesSnapshot/SiteDetail.h"
#include "Platform/Log.h"
#include "Platform/Utf8.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
constexpr auto kPollInterval = 60s;
constexpr auto kPollTolerance = 10s;
// Shared by the account refresh and the uptime refresh. Polls come every 60 s, so about one poll
// in fifteen gets past the gate.
constexpr auto kRefreshGate = 900s;
constexpr std::size_t kMaxNameCharacters = 100;
constexpr std::size_t kMaxKeywordCharacters = 200;

const Log& log() {
  static const Log instance("websites");
  return instance;
}

std::vector<MonitoredSite> loadSites(const Defaults& defaults) {
  auto stored = defaults.value(WebsiteMonitor::kSitesKey);
  if (!stored || !stored->is_array()) return {};
  // The conversion is all or nothing: one entry that cannot be read throws, and the monitor then
  // starts with an empty list.
  try {
    return stored->get<std::vector<MonitoredSite>>();
  } catch (const std::exception&) {
    return {};
  }
}

std::int64_t loadInterval(const Defaults& defaults) {
  // A missing value becomes 0, which is not among the choices and so gives the default, like any
  // other unlisted number: 7 is read as 5.
  const auto stored = defaults.integerValue(WebsiteMonitor::kIntervalKey).value_or(0);
  const auto& choices = WebsiteMonitor::kIntervalChoices;
  return std::find(choices.begin(), choices.end(), stored) != choices.end() ? stored : WebsiteMonitor::kDefaultInterval;
}

// Trims white space and line breaks (Unicode's definition) from both ends.
std::string trimmed(const std::string& text) {
  auto isSpace = [](char32_t c) { return UnicodeText::isNewline(c) || UnicodeText::isHorizontalSpace(c); };
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  // Offsets are bytes, and decode moves index past the character. end follows only non-space
  // characters, so inner spaces survive: " a b " gives begin 1 and end 4, hence "a b".
  for (std::size_t index = 0; index < text.size();) {
    const std::size_t start = index;
    const char32_t c = Utf8::decode(text, index);
    if (isSpace(c)) continue;
    if (!seen) begin = start;
    seen = true;
    end = index;
  }
  return seen ? text.substr(begin, end - begin) : std::string();
}

struct WidgetEssentials {
  Uuid id;
  std::string name;
  WebsitesSnapshot::Health health;
  std::optional<std::int64_t> failedStatusCode;
  bool certificateSoon;
  std::optional<std::int64_t> uptimePermille;
  bool operator==(const WidgetEssentials&) const = default;
};

std::vector<WidgetEssentials> essentials(const WebsitesSnapshot& snapshot, Dates::Date now) {
  std::vector<WidgetEssentials> out;
  for (const auto& site : snapshot.sites) {
    // A yes or no in place of the day count keeps the daily countdown from causing reloads: 29
    // whole days left is soon, 30 is not.
    const bool soon = site.certificateExpiry && SiteDetail::wholeDaysUntil(*site.certificateExpiry, now) < 30;
    std::optional<std::int64_t> permille;
    if (site.uptimeDay) permille = SiteDetail::milliseconds(*site.uptimeDay);
    out.push_back({site.id, site.name, site.health, site.failedStatusCode, soon, permille});
  }
  return out;
}

}  // namespace

// defaults_ must stay declared before sites_ and intervalMinutes_, as members are initialised in
// declaration order and both read it. Each observable gets a callback that emits the matching
// signal.
WebsiteMonitor::WebsiteMonitor(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      cloud_(dependencies.cloud),
      notifier_(dependencies.notifier),
      defaults_(dependencies.defaults),
      scheduler_(dependencies.scheduler),
      locale_(std::move(dependencies.locale)),
      saveSnapshot_(std::move(dependencies.saveSnapshot)),
      reloadWidget_(std::move(dependencies.reloadWidget)),
      publishesToWidget_(dependencies.publishesToWidget),
      sites_(loadSites(defaults_), [this] { emit sitesChanged(); }),
      states_({}, [this] { emit statesChanged(); }),
      isSyncing_(false, [this] { emit isSyncingChanged(); }),
      lastError_(std::nullopt, [this] { emit lastErrorChanged(); }),
      uptimeDay_({}, [this] { emit uptimeDayChanged(); }),
      intervalMinutes_(loadInterval(defaults_), [this] { emit intervalMinutesChanged(); }) {
  // Queued: a sign-out that forgets the account right after has published by then.
  connect(&cloud_, &WebsiteCloud::accountChanged, this, &WebsiteMonitor::signInStateChanged, Qt::QueuedConnection);
}

WebsiteMonitor::~WebsiteMonitor() { *alive_ = false; }

SiteState WebsiteMonitor::state(const MonitoredSite& site) const {
  auto found = states_->find(site.id);
  return found != states_->end() ? found->second : SiteState{};
}

void WebsiteMonitor::start() {
  if (loop_) return;
  loop_ = std::make_unique<PeriodicTask>(scheduler_, kPollInterval, kPollTolerance,
                                         [this](PeriodicTask::Done done) { refresh(std::move(done)); });
  loop_->start();
}

// Ends only the periodic polling. A request already sent still applies its answer, because that
// depends on alive_ and not on loop_.
void WebsiteMonitor::stop() { loop_.reset(); }

void WebsiteMonitor::refresh(Done done) {
  if (!done) done = [] {};
  if (!cloud_.isSignedIn()) return done();
  cloud_.siteStatuses([this, alive = alive_, done](WebsiteCloud::Answer<std::vector<WebsiteCloud::Status>> answer) {
    if (!*alive) return done();
    if (auto* statuses = std::get_if<0>(&answer)) {
      apply(*statuses, true);
      lastError_ = std::nullopt;
    } else {
      report(std::get<1>(answer));
    }
    auto afterAccount = [this, alive, done] {
      if (!*alive) return done();
      refreshUptimeIfDue(done);
    };
    // Reached after a failed poll too. When the account is due, the uptime step waits until its
    // refresh has ended.
    const auto refreshedAt = cloud_.accountRefreshedAt();
    const auto now = scheduler_.clock().continuous();
    if (!refreshedAt || now - *refreshedAt >= kRefreshGate) return cloud_.refreshAccount(afterAccount);
    afterAccount();
  });
}

void WebsiteMonitor::apply(const std::vector<WebsiteCloud::Status>& statuses, bool announceChanges) {
  // Copied before the replacement below, since alerts need the health from before this answer.
  const auto previous = states_.get();
  std::vector<MonitoredSite> sites;
  std::map<Uuid, SiteState> states;
  std::set<Uuid> listed;
  for (const auto& status : statuses) {
    // The service lists each site once; should it repeat one, its first entry counts.
    if (!states.emplace(status.id, status.state).second) continue;
    if (status.site && listed.insert(status.site->id).second) sites.push_back(*status.site);
  }
  sites_ = std::move(sites);
  states_ = std::move(states);
  persist();
  publishForWidget();
  if (!announceChanges) return;
  for (const auto& site : sites_.get()) {
    // A site without an earlier state has nothing to compare with. states_ starts empty and is not
    // saved, so the first answer after launch raises no alerts.
    auto before = previous.find(site.id);
    if (before == previous.end()) continue;
    if (auto alert = SiteAlert::between(before->second.health, state(site).health)) announce(site, *alert);
  }
}

void WebsiteMonitor::announce(const MonitoredSite& site, const SiteAlert& alert) {
  const auto message = alert.message(site.displayName(), locale_());
  // The random part gives repeated alerts about one site separate identifiers.
  const std::string identifier = "website-" + site.id.text() + "-" + Uuid::random().text();
  notifier_.deliver(message, site.url, identifier);
}

void WebsiteMonitor::push(Done done) {
  if (!done) done = [] {};
  if (!cloud_.isSignedIn()) return done();
  // Stays true across both requests below, the sync and the status fetch; each way out for a
  // living monitor has to reset it.
  isSyncing_ = true;
  const auto interval = syncedInterval(intervalMinutes_, cloud_.plan());
  cloud_.syncSites(sites_, interval, [this, alive = alive_, done](WebsiteCloud::Answer<std::vector<MonitoredSite>> answer) {
    if (!*alive) return done();
    if (auto* failure = std::get_if<1>(&answer)) {
      report(*failure);
      isSyncing_ = false;
      return done();
    }
    // The service's answer replaces the list that was sent and is saved before the statuses are
    // asked for, so a failure of the second request does not lose it.
    sites_ = std::get<0>(std::move(answer));
    persist();
    cloud_.siteStatuses([this, alive, done](WebsiteCloud::Answer<std::vector<WebsiteCloud::Status>> statuses) {
      if (!*alive) return done();
      if (auto* list = std::get_if<0>(&statuses)) {
        apply(*list, false);
        lastError_ = std::nullopt;
      } else {
        report(std::get<1>(statuses));
      }
      isSyncing_ = false;
      done();
    });
  });
}

void WebsiteMonitor::adoptAccount(Done done) {
  if (!done) done = [] {};
  if (!cloud_.plan()) return done();
  cloud_.siteStatuses([this, alive = alive_, done](WebsiteCloud::Answer<std::vector<WebsiteCloud::Status>> answer) {
    if (!*alive) return done();
    if (auto* failure = std::get_if<1>(&answer)) {
      report(*failure);
      return done();
    }
    const auto& statuses = std::get<0>(answer);
    std::vector<MonitoredSite> merged;
    std::set<std::string> remoteAddresses;
    std::vector<Uuid> remoteIds;
    for (const auto& status : statuses) {
      if (status.site) merged.push_back(*status.site);
      remoteAddresses.insert(status.urlText);
      remoteIds.push_back(status.id);
    }
    // Service sites come first, then local ones whose address the service does not have. With
    // three on the service, four local of which one matches, and a limit of five, six are merged
    // and the last local one is cut.
    if (!defaults_.value(kMigratedKey)) {
      for (const auto& site : sites_.get()) {
        if (!remoteAddresses.count(site.url.text())) merged.push_back(site);
      }
    }
    const auto plan = cloud_.plan();
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, plan ? plan->maxSites : 0));
    if (merged.size() > limit) merged.resize(limit);
    sites_ = std::move(merged);
    persist();

    auto finish = [this, alive, done] {
      if (!*alive) return done();
      try {
        defaults_.set(kMigratedKey, true);
      } catch (const std::exception& error) {
        log().error(std::string("Saving websites failed: ") + error.what());
      }
      if (!sites_->empty() && notifier_.desktopEnabled()) notifier_.requestAuthorization();
      done();
    };
    // The service already holds exactly this list only when the ids agree one for one; a count
    // alone would let a local site replace a remote one unsent.
    std::vector<Uuid> localIds;
    for (const auto& site : sites_.get()) localIds.push_back(site.id);
    // Order counts as well. An entry without a web address is in remoteIds but not in the list, so
    // it leads to a push.
    if (localIds == remoteIds) {
      apply(statuses, false);
      finish();
    } else {
      push(finish);
    }
  });
}

void WebsiteMonitor::forgetAccount() {
  sites_.set({});
  persist();
  states_.set({});
  uptimeDay_.set({});
  // Lets the next account fetch its uptime at the first poll instead of waiting out the rest of
  // the 900 s.
  uptimeRefreshedAt_.reset();
  lastError_ = std::nullopt;
  publishForWidget();
}

void WebsiteMonitor::signInStateChanged() {
  // A sign-out from anywhere (a 401 answer included) reaches the widget at once. A sign-in is
  // published by the adoption of the account that follows it.
  if (cloud_.isSignedIn() || (publishedForWidget_ && !publishedForWidget_->isSignedIn)) return;
  publishForWidget();
}

void WebsiteMonitor::report(const WebsiteCloud::Failure& failure) {
  // Goes first, as it may sign the user out; lastError_ is written after it and so keeps the
  // message even if the handling clears it.
  cloud_.handle(failure);
  lastError_ = failure.message;
  log().error("Website sync failed: " + failure.message);
}

void WebsiteMonitor::persist() {
  try {
    defaults_.set(kSitesKey, nlohmann::json(sites_.get()));
  } catch (const std::exception& error) {
    log().error(std::string("Saving websites failed: ") + error.what());
  }
}

void WebsiteMonitor::refreshUptimeIfDue(Done done) {
  const auto now = scheduler_.clock().continuous();
  // Asks for the sign-in again because a failed poll or the account refresh before this may have
  // signed the user out.
  if (!cloud_.isSignedIn() || (uptimeRefreshedAt_ && now - *uptimeRefreshedAt_ < kRefreshGate)) return done();
  // Set before the requests go out, so a poll in the meantime does not start another round, and
  // failed requests are not repeated before the gate opens again.
  uptimeRefreshedAt_ = now;
  auto enabled = std::make_shared<std::vector<Uuid>>();
  for (const auto& site : sites_.get()) {
    if (site.isEnabled) enabled->push_back(site.id);
  }
  auto uptimes = std::make_shared<std::map<Uuid, double>>();
  // One request at a time, in list order.
  auto next = std::make_shared<std::function<void(std::size_t)>>();
  *next = [this, alive = alive_, enabled, uptimes, done, weakNext = std::weak_ptr(next)](std::size_t index) {
    if (!*alive) return done();
    // Past the last site, or at once with no enabled sites, the collected map replaces the old one
    // whole; a site whose request failed has no entry in it.
    if (index == enabled->size()) {
      uptimeDay_ = std::move(*uptimes);
      publishForWidget();
      return done();
    }
    const Uuid id = (*enabled)[index];
    // The stored function refers to itself only weakly, as owning itself would keep it alive for
    // good. The waiting answer holds the strong reference that carries the chain to the next
    // index.
    cloud_.history(id, [uptimes, id, index, self = weakNext.lock()](WebsiteCloud::Answer<SiteHistorySummary> answer) {
      if (auto* summary = std::get_if<0>(&answer); summary && summary->uptimeDay) (*uptimes)[id] = *summary->uptimeDay;
      (*self)(index + 1);
    });
  };
  (*next)(0);
}

void WebsiteMonitor::historySummary(const MonitoredSite& site, std::function<void(std::optional<SiteHistorySummary>)> done) {
  cloud_.history(site.id, [this, alive = alive_, done = std::move(done)](WebsiteCloud::Answer<SiteHistorySummary> answer) {
    if (!*alive) return done(std::nullopt);
    if (auto* failure = std::get_if<1>(&answer)) {
      report(*failure);
      return done(std::nullopt);
    }
    done(std::get<0>(std::move(answer)));
  });
}

WebsitesSnapshot WebsiteMonitor::snapshotNow() const {
  WebsitesSnapshot snapshot{scheduler_.clock().now(), cloud_.isSignedIn(), {}};
  for (const auto& site : sites_.get()) {
    if (!site.isEnabled) continue;
    auto uptime = uptimeDay_->find(site.id);
    snapshot.sites.push_back(WebsitesSnapshot::Site::of(
        site, state(site), uptime != uptimeDay_->end() ? std::optional(uptime->second) : std::nullopt));
  }
  return snapshot;
}

void WebsiteMonitor::publishForWidget() {
  if (!publishesToWidget_) return;
  WebsitesSnapshot snapshot = snapshotNow();
  try {
    saveSnapshot_(snapshot);
  } catch (const std::exception& error) {
    log().error(std::string("Websites snapshot save failed: ") + error.what());
    return;
  }
  // The first publish always reloads. Later ones save the snapshot each time but reload only when
  // the essentials differ, such as up becoming down.
  if (!publishedForWidget_ || !looksTheSame(*publishedForWidget_, snapshot, snapshot.date)) reloadWidget_();
  publishedForWidget_ = std::move(snapshot);
}

bool WebsiteMonitor::looksTheSame(const WebsitesSnapshot& a, const WebsitesSnapshot& b, Dates::Date now) {
  return a.isSignedIn == b.isSignedIn && essentials(a, now) == essentials(b, now);
}

std::int64_t WebsiteMonitor::syncedInterval(std::int64_t chosen, const std::optional<WebsiteCloud::Plan>& plan) {
  // With a plan minimum of 5, a choice of 2 is sent as 5 and 15 stays 15.
  return std::max(chosen, plan ? plan->minIntervalMinutes : kDefaultInterval);
}

std::string WebsiteMonitor::cleanName(const std::string& name) {
  return std::string(UnicodeText::graphemePrefix(trimmed(name), kMaxNameCharacters));
}

std::optional<std::string> WebsiteMonitor::cleanKeyword(const std::string& keyword) {
  const std::string text = trimmed(keyword);
  if (text.empty()) return std::nullopt;
  return std::string(UnicodeText::graphemePrefix(text, kMaxKeywordCharacters));
}

void WebsiteMonitor::refreshSoon() {
  // Two early polls, 3 s after the edit's sync and 7 s after the first poll ended. They belong to
  // the monitor (gone with it) but not to the loop: stop() leaves them.
  earlyPolls_.push_back(nullptr);
  // Each call has its own slot, so edits in quick succession keep their polls apart. List
  // iterators stay valid while other slots come and go, so the callbacks can hold one.
  auto slot = std::prev(earlyPolls_.end());
  *slot = scheduler_.schedule(3s, 0s, [this, slot] {
    refresh([this, alive = alive_, slot] {
      // refresh calls back even after the monitor is gone, and slot then points into a destroyed
      // list.
      if (!*alive) return;
      *slot = scheduler_.schedule(7s, 0s, [this, slot] {
        refresh([this, alive = alive_, slot] {
          if (*alive) earlyPolls_.erase(slot);
        });
      });
    });
  });
}

void WebsiteMonitor::add(const std::string& name, const std::string& address, const std::string& keyword, InputAnswer done) {
  if (!cloud_.isSignedIn()) return done(SiteInputError::signedOut());
  const auto plan = cloud_.plan();
  // The limit is reached at equality: with 5 sites, a plan of 5 refuses a sixth. No plan refuses
  // too, with a limit of 0.
  if (!plan || static_cast<std::int64_t>(sites_->size()) >= plan->maxSites)
    return done(SiteInputError::tooMany(plan ? plan->maxSites : 0));
  auto url = SiteURL::normalized(address);
  if (!url) return done(SiteInputError::invalidURL());
  const auto& current = sites_.get();
  if (std::any_of(current.begin(), current.end(), [&](const MonitoredSite& site) { return site.url == *url; }))
    return done(SiteInputError::duplicate());
  auto sites = current;
  sites.push_back({Uuid::random(), cleanName(name), std::move(*url), cleanKeyword(keyword), true});
  sites_ = std::move(sites);
  persist();
  // The site is already in the list and saved. done gets none when the push ends, even if the sync
  // failed; that failure shows in lastError.
  push([this, alive = alive_, done] {
    if (*alive) refreshSoon();
    done(std::nullopt);
  });
}

void WebsiteMonitor::update(const MonitoredSite& site, const std::string& name, const std::string& address,
                            const std::string& keyword, InputAnswer done) {
  if (!cloud_.isSignedIn()) return done(SiteInputError::signedOut());
  const Uuid id = site.id;  // `site` may be an entry of the list replaced below
  auto sites = sites_.get();
  auto entry = std::find_if(sites.begin(), sites.end(), [&](const MonitoredSite& s) { return s.id == id; });
  if (entry == sites.end()) return done(std::nullopt);
  auto url = SiteURL::normalized(address);
  if (!url) return done(SiteInputError::invalidURL());
  // The site itself is left out, so keeping its address while changing the name is not a
  // duplicate.
  if (std::any_of(sites.begin(), sites.end(), [&](const MonitoredSite& s) { return s.id != id && s.url == *url; }))
    return done(SiteInputError::duplicate());
  // Must be worked out before the new address is moved into the entry.
  const bool addressChanged = !(entry->url == *url);
  entry->name = cleanName(name);
  entry->url = std::move(*url);
  entry->keyword = cleanKeyword(keyword);
  sites_ = std::move(sites);
  if (addressChanged) {
    auto states = states_.get();
    // The old verdict was about the old address; without it the site reads as unknown until a new
    // state arrives.
    states.erase(id);
    states_ = std::move(states);
  }
  persist();
  push([this, alive = alive_, addressChanged, done] {
    if (*alive && addressChanged) refreshSoon();
    done(std::nullopt);
  });
}

void WebsiteMonitor::remove(const MonitoredSite& site, Done done) {
  const Uuid id = site.id;  // `site` may be an entry of the list replaced below
  auto sites = sites_.get();
  std::erase_if(sites, [&](const MonitoredSite& s) { return s.id == id; });
  sites_ = std::move(sites);
  auto states = states_.get();
  states.erase(id);
  states_ = std::move(states);
  persist();
  push(std::move(done));
}

void WebsiteMonitor::setEnabled(bool enabled, const MonitoredSite& site, Done done) {
  if (!done) done = [] {};
  auto sites = sites_.get();
  // The last use of `site`, which may be an entry of the list replaced below.
  auto entry = std::find_if(sites.begin(), sites.end(), [&](const MonitoredSite& s) { return s.id == site.id; });
  if (entry == sites.end()) return done();
  entry->isEnabled = enabled;
  sites_ = std::move(sites);
  persist();
  push([this, alive = alive_, enabled, done] {
    if (*alive && enabled) refreshSoon();
    done();
  });
}

void WebsiteMonitor::setIntervalMinutes(std::int64_t minutes) {
  if (minutes == intervalMinutes_.get()) return;
  intervalMinutes_ = minutes;
  try {
    // Saves the user's own choice, not the raised one. push applies the plan's minimum on sending,
    // so a later plan with a lower minimum needs no new choice.
    defaults_.set(kIntervalKey, minutes);
  } catch (const std::exception& error) {
    log().error(std::string("Saving websites failed: ") + error.what());
  }
  push({});
}

}  // namespace vesk
