#pragma once
#include <string>
#include <string_view>

// Unicode case mapping of UTF-8 text (ICU, root locale), for names built from provider data.
namespace vesk::TextCase {

std::string lowercased(std::string_view text);
// Every white-space separated word gets an upper-case first letter and lower-case rest.
std::string capitalizedWords(std::string_view text);

}  // namespace vesk::TextCase
