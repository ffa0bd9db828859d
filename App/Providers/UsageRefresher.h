#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "App/Providers/UsageProviding.h"
#include "Core/Usage/UsageSnapshot.h"
#include "Platform/Clock.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk {

class Defaults;

// One refresh pass over the AI usage limits: every available provider that is not blocked is
// fetched at once, the results are merged into the stored snapshot, which is then published.
// Per-provider "not before" dates (from a ProbeError's retryAfter) persist under
// "providerBackoff" in the app's defaults. The refresher has no timer: the controller's loop
// drives it.
class UsageRefresher {
 public:
  using LoadSnapshot = std::function<std::optional<UsageSnapshot>()>;
  // Stores and announces a snapshot; throws on failure.
  using Publish = std::function<void(const UsageSnapshot&)>;
  using Done = std::function<void(std::optional<UsageSnapshot>)>;

  UsageRefresher(std::vector<std::shared_ptr<UsageProviding>> providers, LoadSnapshot loadSnapshot, Publish publish,
                 Defaults& defaults, std::shared_ptr<const Clock> clock);
  ~UsageRefresher();

  // Claude, then Codex (25 s app-server timeout); snapshot.json; the backoff kept in `defaults`;
  // the limits-widget reload through `reloadLimitsWidget` (called on the refresher's worker).
  static std::shared_ptr<UsageRefresher> live(Defaults& defaults, std::shared_ptr<const Clock> clock,
                                              std::function<void()> reloadLimitsWidget);

  // One pass on the calling thread. None when a pass is already running, or when nothing was
  // due and nothing changed; never throws (failures go into the snapshot or the log).
  std::optional<UsageSnapshot> refresh(std::stop_token stop = {});

  // The same pass on the refresher's own queue; `done` runs on the main thread. A call while a
  // pass runs gets none at once. Destroying the refresher cancels a pass in flight (its child
  // processes are ended) and waits for it.
  void refreshAsync(Done done);

  std::map<Provider, Dates::Date> blockedUntil() const;

 private:
  struct Outcome {
    Provider provider;
    std::optional<ProviderReading> reading;
    std::exception_ptr failure;
  };
  bool begin();
  std::optional<UsageSnapshot> pass(std::stop_token stop);
  std::vector<Outcome> fetchAll(const std::vector<std::shared_ptr<UsageProviding>>& due, std::stop_token stop);
  void block(Provider provider, Dates::Date until);

  std::vector<std::shared_ptr<UsageProviding>> providers_;
  LoadSnapshot loadSnapshot_;
  Publish publish_;
  Defaults& defaults_;
  std::shared_ptr<const Clock> clock_;
  std::atomic<bool> isRefreshing_{false};
  mutable std::mutex lock_;
  std::map<Provider, Dates::Date> blockedUntil_;
  // One worker per provider, so a pass fetches them all at once. Declared before passes_ so
  // that they outlive a pass being cancelled.
  BackgroundWork fetchers_;
  BackgroundWork passes_;
};

}  // namespace vesk
