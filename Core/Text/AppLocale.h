#pragma once
#include <string>
#include <vector>

// The two locales texts are formatted for, both read from the POSIX locale variables: the
// application's own (windows, popover, detail values) and the process's (the usage texts).
namespace vesk::AppLocale {

// The first of the user's preferred languages that the application ships a translation for,
// else "en". Preferred languages come from LANGUAGE, then the message locale (LC_ALL,
// LC_MESSAGES, LANG).
std::string current();

// The rule behind current(): `preferred` holds identifiers like "de_DE.UTF-8" or "pt_BR";
// a language matches a shipped localisation by its full identifier or its language part.
std::string choose(const std::vector<std::string>& preferred, const std::vector<std::string>& shipped);

// The localisations the application ships; English is the development language.
std::vector<std::string> shippedLocalizations();

// The process's current locale for formatted values: the numeric locale (LC_ALL, LC_NUMERIC,
// LANG) as an ICU identifier; "C"/"POSIX" or nothing set means "en_US_POSIX".
std::string processLocale();

}  // namespace vesk::AppLocale
