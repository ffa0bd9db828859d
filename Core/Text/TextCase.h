#pragma once
#include <string>
#include <string_view>

// Unicode case mapping of UTF-8 text (ICU, root locale), for names built from provider data.
namespace vesk::TextCase {

std::string lowercased(std::string_view text);
// Every white-space separated word gets an upper-case first letter and lower-case rest.
std::string capitalizedWords(std::string_view text);
// Whether `text` holds `part` when letter case is ignored (full case folding, the dotted and
// dotless i kept apart in Turkish and Azeri `locale`s) and canonically equivalent forms are
// equal. An empty `part` is found in any text.
bool containsIgnoringCase(std::string_view text, std::string_view part, std::string_view locale);

}  // namespace vesk::TextCase
