#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// What a well-known process family is doing and what the user can do about it.
struct ProcessKnowledge {
  std::string explanation;
  std::string advice;
  // A calm statement that the load passes on its own; absent where it is not expected to.
  std::optional<std::string> activity;

  bool operator==(const ProcessKnowledge&) const = default;
};

// Fixed table of process families that insights explain in plain words. Texts are looked up
// in the string table at the time of each lookup, so they follow the current language.
namespace ProcessCatalog {

// The knowledge of the first family with a matching name prefix, or absent.
std::optional<ProcessKnowledge> knowledge(std::string_view processName);

// Whether `prefix` (lower case) opens the already lower-cased `name` as a whole word: long
// prefixes match any continuation, short ones need the end of the name or a separator.
bool prefixMatches(std::string_view lowercasedName, std::string_view prefix);

}  // namespace ProcessCatalog
}  // namespace vesk
