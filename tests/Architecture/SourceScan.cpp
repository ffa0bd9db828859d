/*
 * Turns C++ sources into text that the architecture rules can search by position. forEachSource
 * walks the folders, blanks the comments of each source through withoutComments and hands the
 * result to a rule, which may pass that same text on to literals and lineAt. Blanking never adds
 * or removes a character, so a position still leads to the right line. withoutComments and
 * literals scan quotes separately but by the same conventions, with rawStringEnd shared between
 * them, so a change to quoting in one belongs in the other too. literals needs text without
 * comments, because an apostrophe or quote inside a comment would look like the start of a
 * literal.
 */
#include "tests/Architecture/SourceScan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace vesk::test::SourceScan {
namespace fs = std::filesystem;

void PrintTo(const Use& use, std::ostream* out) { *out << use.file << ":" << use.line << " " << use.what; }

// The cast matters because isalnum is undefined for negative values, which bytes above 127 can be
// where char is signed.
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

namespace {

// Where the raw string literal whose quote is at `quote` ends (just past its closing quote), or
// npos when the quote does not open one (R"delimiter( … )delimiter").
std::size_t rawStringEnd(const std::string& text, std::size_t quote) {
  if (quote == 0 || text[quote - 1] != 'R') return std::string::npos;
  // Walks back over the whole word before the quote, not just the R. A macro name such as FOOR
  // directly before a quote gives "FOOR", which is no raw prefix, so an ordinary string follows.
  std::size_t prefix = quote - 1;
  while (prefix > 0 && isWordCharacter(text[prefix - 1])) --prefix;
  const std::string head = text.substr(prefix, quote - prefix);
  if (head != "R" && head != "u8R" && head != "uR" && head != "UR" && head != "LR") return std::string::npos;
  const std::size_t open = text.find('(', quote);
  if (open == std::string::npos) return std::string::npos;
  // For R"x(a "b" c)x" the delimiter is x and the text looked for is )x", so the inner quotes
  // don't end the literal.
  const std::string close = ")" + text.substr(quote + 1, open - quote - 1) + "\"";
  const std::size_t end = text.find(close, open);
  // An unterminated raw string runs to the end of the text, which lets callers continue without a
  // special case.
  return end == std::string::npos ? text.size() : end + close.size();
}

}  // namespace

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
          // A raw string is jumped over whole, since backslashes escape nothing in it. The loop's
          // own increment then lands just past the closing quote.
          if (const std::size_t end = rawStringEnd(text, i); end != std::string::npos) i = end - 1;
          else state = State::string;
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

std::vector<Literal> literals(const std::string& code) {
  std::vector<Literal> found;
  for (std::size_t i = 0; i < code.size(); ++i) {
    // Character literals are passed over so that '"' doesn't open a string. The check of the
    // character before keeps the separator in 100'000 from starting one.
    if (code[i] == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(code[i - 1])))) {
      for (++i; i < code.size() && code[i] != '\''; ++i)
        if (code[i] == '\\') ++i;
      continue;
    }
    if (code[i] != '"') continue;
    if (const std::size_t end = rawStringEnd(code, i); end != std::string::npos) {
      const std::size_t open = code.find('(', i);
      const std::size_t close = code.rfind(')', end);
      found.push_back({lineAt(code, i), code.substr(open + 1, close > open ? close - open - 1 : 0)});
      i = end - 1;
      continue;
    }
    const std::size_t start = i + 1;
    for (++i; i < code.size() && code[i] != '"'; ++i)
      if (code[i] == '\\') ++i;
    found.push_back({lineAt(code, start), code.substr(start, i - start)});
  }
  return found;
}

void forEachSource(const fs::path& root, const std::vector<std::string>& folders,
                   const std::function<void(const std::string& file, const std::string& code)>& rule) {
  for (const std::string& folder : folders) {
    // A missing folder is skipped silently, so made-up trees need only the folders their cases
    // use. A caller that must read real sources has to check its root itself.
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

// Cases with a null `reported` are written too but add nothing to the expected set, so a find in
// one of them shows up as a difference.
std::set<Use> writeCases(const fs::path& root, const std::vector<Case>& cases) {
  std::set<Use> expected;
  for (const Case& c : cases) {
    // The stream below doesn't create folders. It is a temporary, so the file is flushed and
    // closed before the next case and before a scan reads it.
    fs::create_directories((root / c.file).parent_path());
    std::ofstream(root / c.file) << c.text;
    if (c.reported) expected.insert({c.file, c.line, c.reported});
  }
  return expected;
}

// Goes two levels up from the fixtures folder set at build time: /src/tests/fixtures would give
// /src. Moving that folder to another depth changes the result.
fs::path sourceRoot() { return fs::path(VESK_FIXTURES_DIR).parent_path().parent_path(); }

}  // namespace vesk::test::SourceScan
