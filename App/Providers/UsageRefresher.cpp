/*
 * Runs a refresh pass: find the available providers, load the stored snapshot, fetch those whose
 * backoff has passed, merge readings and failures, then publish. Both refresh() and refreshAsync()
 * claim the same atomic flag first, so passes never overlap. Fetches run on one pool and
 * asynchronous passes on another, so a pass waiting for its fetches doesn't take up one of their
 * workers. The backoff map has its own mutex because blockedUntil() may read it while a pass
 * changes it.
 */
#include "App/Providers/UsageRefresher.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <set>

#include "App/Providers/ClaudeUsageProvider.h"
#include "App/Providers/CodexUsageProvider.h"
#include "App/Providers/ProbeError.h"
#include "App/Providers/SnapshotPublisher.h"
#include "App/Providers/UsageWidgetReloader.h"
#include "Core/Usage/SnapshotStore.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"

namespace vesk {
namespace {

constexpr const char* kBackoffKey = "providerBackoff";

const Log& log() {
  static const Log instance("refresh");
  return instance;
}

// The stored dates (seconds since 2001 per provider raw value); a value that is not wholly such
// a dictionary counts as empty, keys that name no provider are dropped.
std::map<Provider, Dates::Date> restoreBackoff(const Defaults& defaults) {
  std::map<Provider, Dates::Date> blocked;
  auto stored = defaults.value(kBackoffKey);
  if (!stored || !stored->is_object()) return blocked;
  // A single value that is not a number empties the whole result, even under a key that names no
  // provider, since keys are matched only in the second loop.
  for (const auto& [key, value] : stored->items()) {
    if (!value.is_number()) return {};
  }
  for (const auto& [key, value] : stored->items()) {
    if (auto provider = providerFromRaw(key)) blocked[*provider] = Dates::fromSecondsSince2001(value.get<double>());
  }
  return blocked;
}

}  // namespace

UsageRefresher::UsageRefresher(std::vector<std::shared_ptr<UsageProviding>> providers, LoadSnapshot loadSnapshot,
                               Publish publish, Defaults& defaults, std::shared_ptr<const Clock> clock)
    : providers_(std::move(providers)),
      loadSnapshot_(std::move(loadSnapshot)),
      publish_(std::move(publish)),
      defaults_(defaults),
      clock_(std::move(clock)),
      blockedUntil_(restoreBackoff(defaults_)),
      fetchers_("app.halvendrik.Vesk.usage-fetch", std::max<std::size_t>(providers_.size(), 1)),
      passes_("app.halvendrik.Vesk.usage-refresh") {}

UsageRefresher::~UsageRefresher() = default;

std::shared_ptr<UsageRefresher> UsageRefresher::live(Defaults& defaults, std::shared_ptr<const Clock> clock,
                                                    std::function<void()> reloadLimitsWidget) {
  std::vector<std::shared_ptr<UsageProviding>> providers{
      ClaudeUsageProvider::forThisMachine(defaults, clock),
      std::make_shared<CodexUsageProvider>(CodexAppServer(CodexAppServer::kTimeout))};
  // Saving comes first, so the widget is asked to reload after the new file is in place; if saving
  // throws, no reload is requested.
  auto publish = [store = std::make_shared<SnapshotPublisher>(SnapshotStore::jsonFile()),
                  reloader = std::make_shared<UsageWidgetReloader>(std::move(reloadLimitsWidget)),
                  clock](const UsageSnapshot& snapshot) {
    store->save(snapshot);
    reloader->reloadIfNeeded(snapshot, clock->now());
  };
  return std::make_shared<UsageRefresher>(std::move(providers), SnapshotStore::load, publish, defaults,
                                          std::move(clock));
}

// Testing and setting the flag is one atomic step, so of two simultaneous callers just one gets
// true. That caller must clear the flag when its pass ends.
bool UsageRefresher::begin() {
  bool idle = false;
  return isRefreshing_.compare_exchange_strong(idle, true);
}

std::optional<UsageSnapshot> UsageRefresher::refresh(std::stop_token stop) {
  if (!begin()) return std::nullopt;
  auto result = pass(stop);
  isRefreshing_ = false;
  return result;
}

void UsageRefresher::refreshAsync(Done done) {
  if (!begin()) {
    // The refusal is queued rather than calling done from inside this call.
    passes_.deliverLater(nullptr, [done = std::move(done)] { done(std::nullopt); });
    return;
  }
  passes_.run(
      nullptr,
      [this](std::stop_token stop) {
        auto result = pass(stop);
        // Cleared on the worker before the result is handed to done, so done can start another
        // pass without being refused.
        isRefreshing_ = false;
        return result;
      },
      std::move(done));
}

std::map<Provider, Dates::Date> UsageRefresher::blockedUntil() const {
  std::lock_guard guard(lock_);
  return blockedUntil_;
}

// Stores the whole map each time, with the lock held so that the saved copy matches memory. If
// saving fails, the block still holds in this process but is not there to restore after a restart.
void UsageRefresher::block(Provider provider, Dates::Date until) {
  std::lock_guard guard(lock_);
  blockedUntil_[provider] = until;
  nlohmann::json stored = nlohmann::json::object();
  for (const auto& [each, date] : blockedUntil_) stored[std::string(rawValue(each))] = Dates::secondsSince2001(date);
  try {
    defaults_.set(kBackoffKey, stored);
  } catch (const std::exception& error) {
    log().error(std::string("Provider backoff not stored: ") + error.what());
  }
}

// Turns each fetch into an outcome holding either a reading or the caught exception, so one
// provider's failure doesn't disturb the others. The tasks refer to the local mutex and vector, so
// they must all have ended before this method returns.
std::vector<UsageRefresher::Outcome> UsageRefresher::fetchAll(const std::vector<std::shared_ptr<UsageProviding>>& due,
                                                              std::stop_token stop) {
  std::mutex lock;
  std::vector<Outcome> outcomes;  // in the order the fetches finish
  std::vector<std::function<void(std::stop_token)>> fetches;
  for (const auto& provider : due) {
    fetches.push_back([&lock, &outcomes, provider](std::stop_token fetchStop) {
      Outcome outcome{provider->provider(), std::nullopt, nullptr};
      try {
        outcome.reading = provider->fetch(fetchStop);
      } catch (...) {
        outcome.failure = std::current_exception();
      }
      std::lock_guard guard(lock);
      outcomes.push_back(std::move(outcome));
    });
  }
  // All at once on the fetch pool; the pass's own token cancels them all.
  fetchers_.runAll(std::move(fetches), stop);
  return outcomes;
}

std::optional<UsageSnapshot> UsageRefresher::pass(std::stop_token stop) {
  // One date serves the whole pass: the backoff check and the time given to each merged result.
  const Dates::Date passDate = clock_->now();
  std::vector<std::shared_ptr<UsageProviding>> available;
  std::set<Provider> availableSet;
  for (const auto& provider : providers_) {
    if (provider->isAvailable()) {
      available.push_back(provider);
      availableSet.insert(provider->provider());
    }
  }
  auto loaded = loadSnapshot_();
  UsageSnapshot snapshot = loaded.value_or(UsageSnapshot{});
  // Copied before retain() so the check below can tell whether dropping unavailable providers
  // changed anything.
  const UsageSnapshot before = snapshot;
  snapshot.retain(availableSet);

  std::vector<std::shared_ptr<UsageProviding>> due;
  {
    std::lock_guard guard(lock_);
    for (const auto& provider : available) {
      auto blocked = blockedUntil_.find(provider->provider());
      // A block ending exactly at the pass date no longer counts: blocked until 12:00:00, a pass
      // at 12:00:00 fetches.
      if (blocked == blockedUntil_.end() || blocked->second <= passDate) due.push_back(provider);
    }
  }
  // With nothing due, a pass still goes on if retain() changed the snapshot, so that the removal
  // of a provider gets published.
  if (due.empty() && snapshot == before) return std::nullopt;

  auto outcomes = fetchAll(due, stop);
  // Checked before the outcomes are read, so errors caused by the cancellation are neither logged
  // nor merged as provider failures.
  if (stop.stop_requested()) return std::nullopt;  // cancelled: publish nothing half-done
  for (const auto& outcome : outcomes) {
    if (outcome.reading) {
      snapshot.apply(*outcome.reading, outcome.provider, passDate);
      continue;
    }
    try {
      std::rethrow_exception(outcome.failure);
    } catch (const std::exception& error) {
      log().error(std::string(rawValue(outcome.provider)) + " fetch failed: " + error.what());
      // Only a ProbeError with a retry date starts a backoff; after other failures the provider is
      // due again on the next pass. Either way the failure is merged into the snapshot below.
      if (const auto* probe = dynamic_cast<const ProbeError*>(&error); probe && probe->retryAfter()) {
        block(outcome.provider, *probe->retryAfter());
      }
      snapshot.apply(error, outcome.provider, passDate);
    } catch (...) {
      // Something thrown that is not a std::exception has no message to read, so a general one
      // takes its place.
      std::runtime_error unknown("The operation couldn't be completed.");
      log().error(std::string(rawValue(outcome.provider)) + " fetch failed: " + unknown.what());
      snapshot.apply(unknown, outcome.provider, passDate);
    }
  }
  // A failed publish is logged and the snapshot is still returned, so the caller gets the new
  // values even when they were not stored.
  try {
    publish_(snapshot);
  } catch (const std::exception& error) {
    log().error(std::string("Snapshot publish failed: ") + error.what());
  }
  return snapshot;
}

}  // namespace vesk
