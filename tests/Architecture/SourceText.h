#pragma once
// Reading the program's own sources for the checks of the code base.
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::test::SourceText {

// The checkout the tests were built from.
std::filesystem::path root();
bool isSource(const std::filesystem::path& path);
std::string read(const std::filesystem::path& path);
// The source with its comments blanked out and its line breaks kept, so that what a comment
// mentions is no use and lines keep their numbers.
std::string withoutComments(std::string text);
int lineAt(const std::string& text, std::size_t position);

struct Literal {
  int line = 0;
  std::string text;  // as written between the quotes, escapes untouched
};
// The string literals of code without comments, raw ones included.
std::vector<Literal> literals(const std::string& code);

}  // namespace vesk::test::SourceText
