#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/Uninstall/PreferenceDomains.h"

namespace vesk::test {

// A preference service held in memory: each domain is a dictionary. `synchronizes` false makes
// every synchronization fail; `onRemove` runs after keys were removed (a running application
// writing a key back).
struct FakePreferenceDomains final : PreferenceDomains {
  std::map<std::string, PropertyList> domains;
  bool synchronizes = true;
  std::function<void()> onRemove;
  int synchronized = 0;

  bool isAvailable() const override { return true; }
  bool synchronize(const std::string&) override {
    ++synchronized;
    return synchronizes;
  }
  PropertyList values(const std::string& domain) const override {
    const auto found = domains.find(domain);
    return found == domains.end() ? PropertyList::dictionary() : found->second;
  }
  void remove(const std::string& domain, const std::vector<std::string>& keys) override {
    const auto found = domains.find(domain);
    if (found != domains.end()) {
      PropertyList kept = PropertyList::dictionary();
      for (const auto& key : found->second.keys())
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) kept.set(key, *found->second.value(key));
      found->second = kept;
    }
    if (onRemove) onRemove();
  }
};

}  // namespace vesk::test
