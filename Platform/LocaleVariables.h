#pragma once
#include <optional>
#include <string>
#include <vector>

// The POSIX locale variables of this process, read in one place.
namespace vesk::LocaleVariables {

// The value that decides one locale category ("LC_MESSAGES", "LC_NUMERIC"), in POSIX order:
// LC_ALL, the category's own variable, then LANG; unset and empty variables do not count.
std::optional<std::string> category(const char* name);
// The parts of LANGUAGE, a colon-separated list of preferred languages, as written (empty
// parts kept); none when it is unset or empty.
std::vector<std::string> languages();

}  // namespace vesk::LocaleVariables
