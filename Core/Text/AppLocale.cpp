/*
 * Picks the locales for texts from the locale variables, after cutting codeset and modifier off
 * each identifier. The language choice also unifies separators and tries the user's languages in
 * order against the shipped ones. As only "en" is shipped, current() yields "en" whatever the
 * variables hold.
 */
#include "Core/Text/AppLocale.h"

#include <algorithm>

#include "Platform/LocaleVariables.h"

namespace vesk::AppLocale {
namespace {

// "de_DE.UTF-8@euro" -> "de_DE".
std::string withoutCodeset(std::string identifier) { return identifier.substr(0, identifier.find_first_of(".@")); }

// Turns "pt-BR" into "pt_BR", so both spellings match the same shipped identifier.
std::string stripped(std::string identifier) {
  identifier = withoutCodeset(std::move(identifier));
  std::replace(identifier.begin(), identifier.end(), '-', '_');
  return identifier;
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages = LocaleVariables::languages();
  // Added last, so the entries of the language list win over it.
  if (auto messages = LocaleVariables::category("LC_MESSAGES")) languages.push_back(std::move(*messages));
  return languages;
}

}  // namespace

std::vector<std::string> shippedLocalizations() { return {"en"}; }

std::string choose(const std::vector<std::string>& preferred, const std::vector<std::string>& shipped) {
  for (const auto& raw : preferred) {
    std::string identifier = stripped(raw);
    // "C" and "POSIX" name no language; the search goes on with the next entry.
    if (identifier.empty() || identifier == "C" || identifier == "POSIX") continue;
    std::string language = identifier.substr(0, identifier.find('_'));
    // The full identifier goes first, so a shipped "pt_BR" is preferred to a shipped "pt".
    for (const auto& candidate : {identifier, language}) {
      if (std::find(shipped.begin(), shipped.end(), candidate) != shipped.end()) return candidate;
    }
  }
  return "en";
}

std::string current() { return choose(preferredLanguages(), shippedLocalizations()); }

std::string processLocale() {
  const auto value = LocaleVariables::category("LC_NUMERIC");
  const std::string id = value ? withoutCodeset(*value) : std::string();
  if (id.empty() || id == "C" || id == "POSIX") return "en_US_POSIX";
  return id;
}

}  // namespace vesk::AppLocale
