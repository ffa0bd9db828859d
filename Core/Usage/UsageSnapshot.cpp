/*
 * Merges fetch outcomes into a list of per-provider entries and derives views and figures from it.
 * Both apply() overloads go through update(), which edits a copy of one entry and rebuilds the
 * whole vector, so a merge also restores order and uniqueness. retain() and the queries take the
 * list as it stands. After a merge, an entry touched by a failure holds either an error or a
 * setup, not both.
 */
#include "Core/Usage/UsageSnapshot.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vesk {
namespace {

constexpr double kAttentionAfterSeconds = 1800;

template <class Change>
void update(std::vector<ProviderUsage>& providers, Provider provider, Change change) {
  auto existing = std::find_if(providers.begin(), providers.end(),
                               [&](const ProviderUsage& usage) { return usage.provider == provider; });
  // A copy, because the vector is cleared below. A provider seen for the first time starts from an
  // entry with just its provider set.
  ProviderUsage entry = existing != providers.end() ? *existing : ProviderUsage{.provider = provider};
  change(entry);
  // Rebuild in display order. Should a file hold a provider twice, the first entry (the one
  // usage() answers with) is the one kept.
  std::map<Provider, ProviderUsage> byProvider;
  for (const auto& usage : providers) byProvider.try_emplace(usage.provider, usage);
  // Must overwrite: the loop above has already stored the old version of this provider's entry.
  byProvider.insert_or_assign(provider, std::move(entry));
  providers.clear();
  // A provider not listed in kAllProviders would be dropped here.
  for (Provider each : kAllProviders) {
    if (auto found = byProvider.find(each); found != byProvider.end()) providers.push_back(std::move(found->second));
  }
}

double secondsBetween(Dates::Date from, Dates::Date to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::optional<ProviderUsage> UsageSnapshot::usage(Provider provider) const {
  for (const auto& entry : providers) {
    if (entry.provider == provider) return entry;
  }
  return std::nullopt;
}

void UsageSnapshot::apply(const ProviderReading& reading, Provider provider, Dates::Date at) {
  update(providers, provider, [&](ProviderUsage& entry) {
    entry.plan = reading.plan;
    entry.planMultiplier = reading.planMultiplier;
    entry.windows = reading.windows;
    entry.credits = reading.credits;
    entry.resetCredits = reading.resetCredits;
    // An observedAt later than `at` is capped: observed 12:10, applied 12:05 gives 12:05.
    entry.updatedAt = reading.observedAt ? std::min(at, *reading.observedAt) : at;
    entry.error.reset();
    entry.setup = reading.setup;
  });
}

void UsageSnapshot::apply(const std::exception& failure, Provider provider, Dates::Date) {
  update(providers, provider, [&](ProviderUsage& entry) {
    // updatedAt stays untouched in both branches, so needsAttention() can measure how old the last
    // good values are.
    if (const auto* setup = dynamic_cast<const SetupRequired*>(&failure)) {
      entry.setup = setup->setup();
      entry.error.reset();
    } else {
      entry.error = failure.what();
      entry.setup.reset();
    }
  });
}

void UsageSnapshot::retain(const std::set<Provider>& keep) {
  std::erase_if(providers, [&](const ProviderUsage& usage) { return !keep.contains(usage.provider); });
}

UsageSnapshot UsageSnapshot::widgetContent() const {
  UsageSnapshot content = *this;
  for (auto& entry : content.providers) {
    entry.updatedAt.reset();
    for (auto& window : entry.windows) {
      window.usedPercent = std::round(window.usedPercent);
      if (window.resetsAt) {
        // Halves round away from zero: 90 s is 1.5 minutes and becomes 120 s.
        double minutes = std::round(Dates::secondsSince1970(*window.resetsAt) / 60.0);
        window.resetsAt = Dates::fromSecondsSince1970(minutes * 60.0);
      }
    }
  }
  return content;
}

std::optional<double> UsageSnapshot::peakFraction() const {
  std::optional<double> peak;
  for (const auto& entry : providers) {
    for (const auto& window : entry.windows) {
      // Reported percentages may exceed the range: 130 counts as 1.0.
      double fraction = std::clamp(window.usedPercent / 100.0, 0.0, 1.0);
      if (!peak || fraction > *peak) peak = fraction;
    }
  }
  return peak;
}

bool UsageSnapshot::needsAttention(Dates::Date now) const {
  return std::any_of(providers.begin(), providers.end(), [&](const ProviderUsage& entry) {
    // Exactly 1800 seconds is not yet too old. An entry with a setup but no error does not count.
    return entry.error && (!entry.updatedAt || secondsBetween(*entry.updatedAt, now) > kAttentionAfterSeconds);
  });
}

}  // namespace vesk
