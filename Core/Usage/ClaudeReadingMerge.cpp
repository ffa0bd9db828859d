/*
 * Combines Claude usage readings from several sources and reads the account's plan from
 * configuration text. With a live reading, merge() fills its gaps from the official one; without
 * one, fallback() weighs the official reading against the cached one, window by window and by
 * observation time. Windows are matched by id throughout, and the plan decides whether a session
 * window may appear. The functions keep no state, and fallback() takes the current time from its
 * caller.
 */
#include "Core/Usage/ClaudeReadingMerge.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Platform/JsonFields.h"
#include "Core/Usage/PlanName.h"
#include "Core/Text/TextCase.h"
#include "Platform/JsonParse.h"

namespace vesk {
namespace {

constexpr const char* kSessionWindow = "claude-5h";

bool hasWindow(const std::vector<UsageWindow>& windows, std::string_view id) {
  return std::any_of(windows.begin(), windows.end(), [&](const UsageWindow& window) { return window.id == id; });
}

}  // namespace

void to_json(nlohmann::json& json, const CachedClaudeReading& cached) {
  // These dates count from 2001, unlike those of ClaudeLimits, which count from 1970; mixing the
  // two would shift a time by 31 years.
  json = nlohmann::json{{"windows", cached.windows}, {"fetchedAt", Dates::secondsSince2001(cached.fetchedAt)}};
  if (cached.plan) json["plan"] = *cached.plan;
  if (cached.planMultiplier) json["planMultiplier"] = *cached.planMultiplier;
}

void from_json(const nlohmann::json& json, CachedClaudeReading& cached) {
  JsonFields::object(json, "cached reading");
  cached.plan = JsonFields::optionalString(json, "plan");
  cached.planMultiplier = JsonFields::optionalInteger(json, "planMultiplier");
  cached.windows = JsonFields::array(json, "windows").get<std::vector<UsageWindow>>();
  cached.fetchedAt = Dates::fromSecondsSince2001(JsonFields::number(json, "fetchedAt"));
}

namespace ClaudeReadingMerge {

ProviderReading merge(const std::optional<ProviderReading>& official, const ProviderReading& live) {
  if (!official) return live;
  std::set<std::string> ids;
  for (const auto& window : live.windows) ids.insert(window.id);
  // Marking the session id as taken, though the live reading may lack that window, keeps the loop
  // below from copying the official one.
  if (PlanName::isClaudeUltra(live.plan, live.planMultiplier)) ids.insert(kSessionWindow);
  // Starting from a copy of the live reading also makes its plan and multiplier the ones that
  // count.
  ProviderReading merged = live;
  for (const auto& window : official->windows) {
    if (!ids.contains(window.id)) merged.windows.push_back(window);
  }
  merged.observedAt.reset();
  return merged;
}

std::optional<ProviderReading> fallback(const std::optional<ProviderReading>& official,
                                        const std::optional<CachedClaudeReading>& cached, Dates::Date now) {
  if (!official && !cached) return std::nullopt;
  // An official reading without a time counts as observed now, so it wins over a cached one from
  // the past.
  const Dates::Date officialTime = official && official->observedAt ? *official->observedAt : now;
  // The session window is dropped only if the cached plan is Ultra and the cached reading has no
  // session window itself.
  const bool dropSession = cached && PlanName::isClaudeUltra(cached->plan, cached->planMultiplier) &&
                           !hasWindow(cached->windows, kSessionWindow);

  std::map<std::string, std::pair<UsageWindow, Dates::Date>> byId;
  std::vector<std::string> order;
  // Keeps the newest observation per id. On equal times the earlier offer stays, so the official
  // window wins a tie. A replaced window keeps its first place in the order.
  auto offer = [&](const UsageWindow& window, Dates::Date observed) {
    auto found = byId.find(window.id);
    if (found != byId.end() && found->second.second >= observed) return;
    if (found == byId.end()) order.push_back(window.id);
    UsageWindow adjusted = window;
    // A limit whose reset time has come starts again from zero: 80 % with a reset at 15:00 reads 0
    // % at 15:00, and the old reset time is removed.
    if (adjusted.resetsAt && *adjusted.resetsAt <= now) {
      adjusted.usedPercent = 0;
      adjusted.resetsAt.reset();
    }
    byId.insert_or_assign(window.id, std::pair{std::move(adjusted), observed});
  };
  if (official) {
    for (const auto& window : official->windows) {
      if (!(dropSession && window.id == kSessionWindow)) offer(window, officialTime);
    }
  }
  if (cached) {
    for (const auto& window : cached->windows) offer(window, cached->fetchedAt);
  }

  ProviderReading result;
  for (const auto& id : order) {
    const auto& [window, observed] = byId.at(id);
    result.windows.push_back(window);
    // The result is as old as its oldest window: one seen at 10:00 and another at 9:00 give 9:00.
    // Without windows the time stays unset.
    if (!result.observedAt || observed < *result.observedAt) result.observedAt = observed;
  }
  // Plan and multiplier are chosen separately, so one may come from the official reading and the
  // other from the cache.
  result.plan = official && official->plan ? official->plan : (cached ? cached->plan : std::nullopt);
  result.planMultiplier = official && official->planMultiplier ? official->planMultiplier
                                                               : (cached ? cached->planMultiplier : std::nullopt);
  return result;
}

}  // namespace ClaudeReadingMerge

namespace ClaudeAccountPlan {

std::optional<Plan> plan(std::string_view configuration) {
  try {
    auto json = JsonParse::parseOrThrow(configuration);
    JsonFields::object(json, "configuration");
    const auto* account = JsonFields::optionalObject(json, "oauthAccount");
    if (!account) return std::nullopt;
    Plan result;
    if (auto type = JsonFields::optionalString(*account, "organizationType")) {
      std::string lower = TextCase::lowercased(*type);
      // The 7 is the length of "claude_", so "claude_max" becomes "max"; a type without the prefix
      // is kept in lower case.
      result.name = lower.starts_with("claude_") ? lower.substr(7) : lower;
    }
    auto tier = JsonFields::optionalString(*account, "organizationRateLimitTier");
    auto userTier = JsonFields::optionalString(*account, "userRateLimitTier");
    // The user's tier is consulted only when the organization's is absent.
    result.multiplier = PlanName::multiplier(tier ? tier : userTier);
    return result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace ClaudeAccountPlan

}  // namespace vesk
