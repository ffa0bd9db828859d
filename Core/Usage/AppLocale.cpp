/*
 * Picks the interface language by comparing the user's environment settings with the shipped
 * translations. The environment is read afresh on each call to current(), which passes the ordered
 * list to choose(); that function normalises the entries one by one and stops at the first match.
 */
#include "Core/Usage/AppLocale.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace vesk::AppLocale {
namespace {

// Cuts the encoding or modifier and unifies the separator: "de_DE.UTF-8" gives "de_DE" and "pt-BR"
// gives "pt_BR".
std::string stripped(std::string identifier) {
  identifier = identifier.substr(0, identifier.find_first_of(".@"));
  std::replace(identifier.begin(), identifier.end(), '-', '_');
  return identifier;
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages;
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string_view rest(list);
    while (!rest.empty()) {
      auto colon = rest.find(':');
      languages.emplace_back(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // Only the first non-empty variable of the three is used, and it ranks after the LANGUAGE
  // entries.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value && *value) {
      languages.emplace_back(value);
      break;
    }
  }
  return languages;
}

}  // namespace

std::vector<std::string> shippedLocalizations() { return {"en"}; }

std::string choose(const std::vector<std::string>& preferred, const std::vector<std::string>& shipped) {
  for (const auto& raw : preferred) {
    std::string identifier = stripped(raw);
    if (identifier.empty() || identifier == "C" || identifier == "POSIX") continue;
    std::string language = identifier.substr(0, identifier.find('_'));
    // The full identifier goes first, so a shipped "pt_BR" would win over a shipped "pt".
    for (const auto& candidate : {identifier, language}) {
      if (std::find(shipped.begin(), shipped.end(), candidate) != shipped.end()) return candidate;
    }
  }
  return "en";
}

std::string current() { return choose(preferredLanguages(), shippedLocalizations()); }

}  // namespace vesk::AppLocale
