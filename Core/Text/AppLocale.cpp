#include "Core/Text/AppLocale.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vesk::AppLocale {
namespace {

// The variable that decides one locale category, in POSIX order: LC_ALL, the category's own
// variable, then LANG; unset and empty variables do not count.
std::optional<std::string> categoryValue(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    if (const char* value = std::getenv(name); value && *value) return std::string(value);
  }
  return std::nullopt;
}

// "de_DE.UTF-8@euro" -> "de_DE".
std::string withoutCodeset(std::string identifier) { return identifier.substr(0, identifier.find_first_of(".@")); }

std::string stripped(std::string identifier) {
  identifier = withoutCodeset(std::move(identifier));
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
  if (auto messages = categoryValue("LC_MESSAGES")) languages.push_back(std::move(*messages));
  return languages;
}

}  // namespace

std::vector<std::string> shippedLocalizations() { return {"en"}; }

std::string choose(const std::vector<std::string>& preferred, const std::vector<std::string>& shipped) {
  for (const auto& raw : preferred) {
    std::string identifier = stripped(raw);
    if (identifier.empty() || identifier == "C" || identifier == "POSIX") continue;
    std::string language = identifier.substr(0, identifier.find('_'));
    for (const auto& candidate : {identifier, language}) {
      if (std::find(shipped.begin(), shipped.end(), candidate) != shipped.end()) return candidate;
    }
  }
  return "en";
}

std::string current() { return choose(preferredLanguages(), shippedLocalizations()); }

std::string processLocale() {
  const auto value = categoryValue("LC_NUMERIC");
  const std::string id = value ? withoutCodeset(*value) : std::string();
  if (id.empty() || id == "C" || id == "POSIX") return "en_US_POSIX";
  return id;
}

}  // namespace vesk::AppLocale
