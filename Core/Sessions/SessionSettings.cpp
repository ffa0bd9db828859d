/*
 * Keeps the set of installed agents in the defaults as an array of raw names. A missing or
 * malformed value reads as every provider, while an empty array reads as none.
 */
#include "Core/Sessions/SessionSettings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Defaults.h"
#include "Platform/Log.h"

namespace vesk::SessionSettings {

std::set<Provider> installedProviders(const Defaults& suite) {
  const std::set<Provider> all(kAllProviders.begin(), kAllProviders.end());
  auto value = suite.value(kInstalledProvidersKey);
  if (!value || !value->is_array()) return all;
  std::set<Provider> providers;
  for (const auto& element : *value) {
    if (!element.is_string()) return all;
    // A name that providerFromRaw does not know is skipped without spoiling the rest.
    if (auto provider = providerFromRaw(element.get_ref<const std::string&>())) providers.insert(*provider);
  }
  return providers;
}

void setInstalledProviders(Defaults& suite, const std::set<Provider>& providers) {
  std::vector<std::string> names;
  for (Provider provider : providers) names.emplace_back(rawValue(provider));
  // Sorted by name, so the stored array does not depend on the order of the Provider values.
  std::sort(names.begin(), names.end());
  try {
    suite.set(kInstalledProvidersKey, names);
  } catch (const std::exception& error) {
    Log("app").error(std::string("Could not store the installed agents: ") + error.what());
  }
}

}  // namespace vesk::SessionSettings
