/*
 * Combines the stored status-line limits, the probe's answer and a cached earlier answer into one
 * reading. A fetch loads the status-line limits and, if the setting allows, asks the probe; a
 * fresh answer is cached and merged with them. If the probe fails or declines to run, the fetch
 * tries a fallback from the other two sources before it reports an error. Cancellation skips the
 * fallback.
 */
#include "App/Providers/ClaudeUsageProvider.h"

#include <nlohmann/json.hpp>

#include "App/Providers/ProbeError.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Usage/ClaudeLimits.h"
#include "Core/Usage/ClaudeStatusLine.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

constexpr const char* kCacheKey = "claudeUsageCache";

const Log& log() {
  static const Log instance("claude");
  return instance;
}

// Each source is filled in separately, so a caller can replace one and keep the default of the
// other, and later calls need no check for an empty function.
ClaudeUsageProvider::Sources withDefaults(ClaudeUsageProvider::Sources sources) {
  if (!sources.isInstalled) sources.isInstalled = [] { return AgentDetection::isInstalled(Provider::claude, Paths::home()); };
  if (!sources.claudeExecutable) {
    sources.claudeExecutable = [] { return AgentDetection::claudeCLIExecutable(Paths::home()); };
  }
  return sources;
}

}  // namespace

std::shared_ptr<ClaudeUsageProvider> ClaudeUsageProvider::forThisMachine(Defaults& defaults,
                                                                     std::shared_ptr<const Clock> clock) {
  // The clock is copied here and moved only in the next statement, so the probe and the provider
  // share it.
  auto probe = std::make_shared<ClaudeUsageProbe>(ClaudeUsageProbe::Executable{}, ClaudeUsageProbe::kTimeLimit, clock);
  return std::make_shared<ClaudeUsageProvider>(std::move(probe), defaults, Sources{}, std::move(clock));
}

ClaudeUsageProvider::ClaudeUsageProvider(std::shared_ptr<ClaudeUsageProbe> probe, Defaults& defaults, Sources sources,
                                         std::shared_ptr<const Clock> clock)
    : probe_(std::move(probe)), defaults_(defaults), sources_(withDefaults(std::move(sources))), clock_(std::move(clock)) {}

std::optional<CachedClaudeReading> ClaudeUsageProvider::loadCache() const {
  auto value = defaults_.value(kCacheKey);
  if (!value) return std::nullopt;
  try {
    return value->get<CachedClaudeReading>();
  } catch (const std::exception&) {
    // A stored value that does not convert counts as no cache; the next fresh answer replaces it.
    return std::nullopt;
  }
}

void ClaudeUsageProvider::storeCache(const ProviderReading& fresh) {
  CachedClaudeReading cached{fresh.plan, fresh.planMultiplier, fresh.windows, clock_->now()};
  try {
    defaults_.set(kCacheKey, nlohmann::json(cached));
  } catch (const std::exception& error) {
    // Logged rather than thrown: in fetch, an exception from here would be taken for a probe
    // failure and the fresh reading would be lost.
    log().error(std::string("Claude usage cache not stored: ") + error.what());
  }
}

ProviderReading ClaudeUsageProvider::withoutProbe(const std::optional<ProviderReading>& official) const {
  if (official) return *official;
  if (sources_.claudeExecutable()) throw ProbeError(localized("Limits appear after your next prompt in Claude Code."));
  throw SetupRequired(ProviderSetup::claudeCodeMissing);
}

ProviderReading ClaudeUsageProvider::fetch(std::stop_token stop) {
  std::optional<ProviderReading> official;
  if (auto limits = ClaudeLimitsStore::load()) official = ClaudeStatusLine::reading(*limits, clock_->now());
  // Read at each fetch, so a changed setting applies to the next one. When off, the cached answer
  // is not used either.
  if (!ClaudeUsageProbe::isEnabled(defaults_)) return withoutProbe(official);

  std::exception_ptr failure;
  try {
    // An empty result means that the probe did not run; it is no failure, so the fallback follows
    // without a stored exception.
    if (auto fresh = probe_->reading(clock_->now(), stop)) {
      storeCache(*fresh);
      return ClaudeReadingMerge::merge(official, *fresh);
    }
  } catch (const ProcessRunner::CancellationError&) {
    // Handled ahead of the general case, so a cancelled fetch is neither logged as a failure nor
    // answered from the cache.
    throw;
  } catch (const std::exception& error) {
    log().error(std::string("Claude /usage failed: ") + error.what());
    failure = std::current_exception();
  }
  if (auto fallback = ClaudeReadingMerge::fallback(official, loadCache(), clock_->now())) {
    // Gives the older numbers together with what the probe last found, so a signed-out user can
    // see both.
    fallback->setup = probe_->setup();
    return *fallback;
  }
  // The probe's own error goes first, as it says more than the general messages of withoutProbe.
  if (failure) std::rethrow_exception(failure);
  return withoutProbe(official);
}

}  // namespace vesk
