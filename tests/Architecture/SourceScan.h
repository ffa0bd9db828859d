#pragma once
#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// Reading the code base for the architecture tests: sources with their comments blanked out,
// and the uses a rule finds in them, named by file and line.
namespace vesk::test::SourceScan {

struct Use {
  std::string file;  // relative to the root
  int line = 0;
  std::string what;
  auto operator<=>(const Use&) const = default;
};
void PrintTo(const Use& use, std::ostream* out);

bool isWordCharacter(char c);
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

// Calls `rule(file, code)` for every C++ source below `folders` of `root`, with the file
// relative to the root and its code without comments.
void forEachSource(const std::filesystem::path& root, const std::vector<std::string>& folders,
                   const std::function<void(const std::string& file, const std::string& code)>& rule);

// A file of a made-up tree and what a rule should report in it.
struct Case {
  const char* file;
  const char* text;
  int line;              // of the use
  const char* reported;  // none = allowed
};
// Writes each case's file below `root` and answers the uses the cases expect.
std::set<Use> writeCases(const std::filesystem::path& root, const std::vector<Case>& cases);

// The checkout this test program was built from.
std::filesystem::path sourceRoot();

}  // namespace vesk::test::SourceScan
