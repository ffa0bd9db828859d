#include "tests/Architecture/SourceScan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace vesk::test::SourceScan {
namespace fs = std::filesystem;

void PrintTo(const Use& use, std::ostream* out) { *out << use.file << ":" << use.line << " " << use.what; }

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string withoutComments(std::string text) {
  enum class State { code, lineComment, blockComment, string, character } state = State::code;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case State::code:
        if (c == '/' && (next == '/' || next == '*')) {
          state = next == '/' ? State::lineComment : State::blockComment;
          text[i] = text[i + 1] = ' ';
          ++i;
        } else if (c == '"') {
          state = State::string;
        } else if (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
          // After a letter or digit it is a digit separator (100'000) or a literal's prefix.
          state = State::character;
        }
        break;
      case State::lineComment:
        if (c == '\n') state = State::code;
        else text[i] = ' ';
        break;
      case State::blockComment:
        if (c == '*' && next == '/') {
          state = State::code;
          text[i] = text[i + 1] = ' ';
          ++i;
        } else if (c != '\n') {
          text[i] = ' ';
        }
        break;
      case State::string:
      case State::character:
        if (c == '\\') ++i;
        else if (c == (state == State::string ? '"' : '\'')) state = State::code;
        break;
    }
  }
  return text;
}

int lineAt(const std::string& text, std::size_t position) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(position), '\n'));
}

void forEachSource(const fs::path& root, const std::vector<std::string>& folders,
                   const std::function<void(const std::string& file, const std::string& code)>& rule) {
  for (const std::string& folder : folders) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto extension = entry.path().extension();
      if (!entry.is_regular_file() ||
          (extension != ".cpp" && extension != ".h" && extension != ".hpp" && extension != ".cc"))
        continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      rule(fs::relative(entry.path(), root).string(), withoutComments(text.str()));
    }
  }
}

std::set<Use> writeCases(const fs::path& root, const std::vector<Case>& cases) {
  std::set<Use> expected;
  for (const Case& c : cases) {
    fs::create_directories((root / c.file).parent_path());
    std::ofstream(root / c.file) << c.text;
    if (c.reported) expected.insert({c.file, c.line, c.reported});
  }
  return expected;
}

fs::path sourceRoot() { return fs::path(VESK_FIXTURES_DIR).parent_path().parent_path(); }

}  // namespace vesk::test::SourceScan
