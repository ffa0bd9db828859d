/*
 * Reads the locale variables from the environment afresh on each call and keeps nothing between
 * calls.
 */
#include "Platform/LocaleVariables.h"

#include <cstdlib>
#include <string_view>

namespace vesk::LocaleVariables {

std::optional<std::string> category(const char* name) {
  for (const char* variable : {"LC_ALL", name, "LANG"}) {
    if (const char* value = std::getenv(variable); value && *value) return std::string(value);
  }
  return std::nullopt;
}

std::vector<std::string> languages() {
  std::vector<std::string> parts;
  const char* list = std::getenv("LANGUAGE");
  if (!list || !*list) return parts;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    parts.emplace_back(rest.substr(0, colon));
    // The text after the colon is the next round's input: "de::en" gives "de", "" and "en", while
    // "de:" gives just "de".
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return parts;
}

}  // namespace vesk::LocaleVariables
