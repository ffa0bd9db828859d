/*
 * Reads and writes the account and its plan limits under two sets of JSON keys, the service's and
 * the local cache's. One reader serves both and takes the key set as an argument, so the two forms
 * can differ in key names only.
 */
#include "App/Cloud/CloudMe.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {
namespace {

// Both tables fill these fields by position, so a new key must go in the same place in each.
struct Keys {
  const char* email;
  const char* plan;
  const char* maxSites;
  const char* minIntervalMinutes;
  const char* allowedChannels;
  const char* historyDays;
};
constexpr Keys kWire{"email", "plan", "max_sites", "min_interval_minutes", "allowed_channels", "history_days"};
constexpr Keys kCache{"email", "plan", "maxSites", "minIntervalMinutes", "allowedChannels", "historyDays"};

CloudMe read(const nlohmann::json& value, const Keys& keys) {
  const auto& object = JsonFields::object(value);
  return {JsonFields::string(object, keys.email),
          JsonFields::string(object, keys.plan),
          JsonFields::integer(object, keys.maxSites),
          JsonFields::integer(object, keys.minIntervalMinutes),
          CloudDecoder::strings(object, keys.allowedChannels),
          JsonFields::integer(object, keys.historyDays)};
}

}  // namespace

CloudMe CloudMe::decode(const nlohmann::json& value) { return read(value, kWire); }
CloudMe CloudMe::fromCache(const nlohmann::json& value) { return read(value, kCache); }

// Uses the table that fromCache reads with; renaming a key there makes caches written earlier fail
// to load.
nlohmann::json CloudMe::cacheDocument() const {
  return {{kCache.email, email},
          {kCache.plan, plan},
          {kCache.maxSites, maxSites},
          {kCache.minIntervalMinutes, minIntervalMinutes},
          {kCache.allowedChannels, allowedChannels},
          {kCache.historyDays, historyDays}};
}

}  // namespace vesk
