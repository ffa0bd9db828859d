#pragma once
#include <string>
#include <vector>

// The locale of the application's own windows, popover and formatted values.
namespace vesk::AppLocale {

// The first of the user's preferred languages that the application ships a translation for,
// else "en". Preferred languages come from LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
std::string current();

// The rule behind current(): `preferred` holds identifiers like "de_DE.UTF-8" or "pt_BR";
// a language matches a shipped localisation by its full identifier or its language part.
std::string choose(const std::vector<std::string>& preferred, const std::vector<std::string>& shipped);

// The localisations the application ships; English is the development language.
std::vector<std::string> shippedLocalizations();

}  // namespace vesk::AppLocale
