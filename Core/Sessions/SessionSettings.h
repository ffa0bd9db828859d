#pragma once
#include <set>

#include "Core/Usage/Provider.h"

namespace vesk {
class Defaults;

// Which agents are installed, kept in the shared defaults so vesk-widgets shows only those.
namespace SessionSettings {

inline constexpr const char* kInstalledProvidersKey = "installedProviders";

// Both agents when the key is missing or not an array of strings; unknown names are skipped.
std::set<Provider> installedProviders(const Defaults& suite);
// Stores the raw names sorted ascending.
void setInstalledProviders(Defaults& suite, const std::set<Provider>& providers);

}  // namespace SessionSettings
}  // namespace vesk
