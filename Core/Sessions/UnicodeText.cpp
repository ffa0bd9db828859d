/*
 * Works on UTF-8 one code point at a time through decode, which moves the index it is given past
 * what it read. Joining lines and trimming test each code point on its own. Grapheme counting
 * needs context, so ClusterWalker reads one code point ahead and carries a little state about the
 * current cluster; graphemeCount and graphemePrefix both step it and therefore agree on where a
 * character ends.
 */
#include "Core/Sessions/UnicodeText.h"

#include "Platform/Utf8.h"

namespace vesk::UnicodeText {

using Utf8::decode;

bool isNewline(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalSpace(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool isSpaceOrTab(char32_t c) { return c == ' ' || c == '\t'; }

namespace {

using C = BreakClass;

bool isControlLike(C c) { return c == C::control || c == C::cr || c == C::lf; }
bool isExtend(C c) { return c == C::extend || c == C::extendWithCombiningClass || c == C::conjunctLinker; }

// Progress through "consonant (marks or joiner)* virama (marks or joiner)*" before a consonant.
enum class Conjunct { none, consonant, linked };

// Consonant, linker, joiner runs through consonant, linked, linked, so a consonant that follows
// stays in the cluster. A plain extend resets the state, although the mark itself still joins the
// cluster.
Conjunct nextConjunct(Conjunct state, C c) {
  if (c == C::linkingConsonant) return Conjunct::consonant;
  if (state == Conjunct::none) return state;
  if (c == C::conjunctLinker) return Conjunct::linked;
  return c == C::extendWithCombiningClass || c == C::zwj ? state : Conjunct::none;
}

// Walks the text one grapheme cluster at a time (the extended rules GB3 to GB999).
class ClusterWalker {
 public:
  // Leaves next_ past the first code point while cursor_ stays at its start, which is the position
  // advance() expects on entry.
  explicit ClusterWalker(std::string_view text) : text_(text) {
    if (!text_.empty()) current_ = breakClass(decode(text_, next_));
  }
  bool atEnd() const { return cursor_ >= text_.size(); }
  std::size_t offset() const { return cursor_; }

  // Moves past one cluster.
  void advance() {
    bool pictographicZwjRun = current_ == C::extendedPictographic;
    std::size_t regionalIndicators = current_ == C::regionalIndicator ? 1 : 0;
    Conjunct conjunct = nextConjunct(Conjunct::none, current_);
    for (;;) {
      // The code point read ahead belongs to this cluster, so the cursor moves to its end. When a
      // boundary ends the loop, current_ already holds the start of the next cluster.
      cursor_ = next_;
      if (atEnd()) return;
      const C previous = current_;
      current_ = breakClass(decode(text_, next_));
      // The state passed in must still describe only what precedes current_, so it is updated
      // after the test.
      if (isBoundary(previous, current_, pictographicZwjRun, regionalIndicators, conjunct)) return;
      conjunct = nextConjunct(conjunct, current_);
      if (current_ == C::regionalIndicator) ++regionalIndicators;
      // GB11 needs "pictograph, extends, one joiner" right before the next pictograph.
      if (current_ == C::extendedPictographic) pictographicZwjRun = true;
      else if (current_ == C::zwj ? previous == C::zwj : !isExtend(current_)) pictographicZwjRun = false;
    }
  }

 private:
  // The first matching rule decides, so the order counts: with the control test ahead of the
  // extend test, a combining mark after a line feed starts its own cluster.
  static bool isBoundary(C a, C b, bool pictographicZwjRun, std::size_t regionalIndicators, Conjunct conjunct) {
    if (a == C::cr && b == C::lf) return false;                                        // GB3
    if (isControlLike(a) || isControlLike(b)) return true;                             // GB4, GB5
    if (a == C::l && (b == C::l || b == C::v || b == C::lv || b == C::lvt)) return false;  // GB6
    if ((a == C::lv || a == C::v) && (b == C::v || b == C::t)) return false;           // GB7
    if ((a == C::lvt || a == C::t) && b == C::t) return false;                         // GB8
    if (isExtend(b) || b == C::zwj || b == C::spacingMark) return false;               // GB9, GB9a
    if (a == C::prepend) return false;                                                 // GB9b
    if (b == C::linkingConsonant && conjunct == Conjunct::linked) return false;        // GB9c
    if (a == C::zwj && b == C::extendedPictographic && pictographicZwjRun) return false;  // GB11
    // An even count means the indicators so far are paired. Of four in a row, the second sees 1
    // and joins, the third sees 2 and breaks, and the fourth sees 1 again.
    if (a == C::regionalIndicator && b == C::regionalIndicator) return regionalIndicators % 2 == 0;  // GB12, GB13
    return true;                                                                       // GB999
  }

  std::string_view text_;
  std::size_t cursor_ = 0;
  std::size_t next_ = 0;
  C current_ = C::other;
};

}  // namespace

std::size_t graphemeCount(std::string_view utf8) {
  std::size_t count = 0;
  for (ClusterWalker walker(utf8); !walker.atEnd(); walker.advance()) ++count;
  return count;
}

// A count beyond the last cluster gives the whole text. The result is a view into the caller's
// bytes.
std::string_view graphemePrefix(std::string_view utf8, std::size_t count) {
  ClusterWalker walker(utf8);
  for (std::size_t taken = 0; taken < count && !walker.atEnd(); ++taken) walker.advance();
  return utf8.substr(0, walker.offset());
}

std::string joinLines(std::string_view utf8) {
  std::string joined;
  joined.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t c = decode(utf8, i);
    // The original bytes are copied rather than re-encoded, so an ill-formed sequence passes
    // through unchanged.
    if (!isNewline(c)) { joined.append(utf8.substr(start, i - start)); continue; }
    if (c == U'\r' && i < utf8.size() && utf8[i] == '\n') ++i;
    joined.push_back(' ');
  }
  return joined;
}

std::string_view trimHorizontalSpace(std::string_view utf8) { return trim(utf8, isHorizontalSpace); }

bool isWhitespaceOrNewline(char32_t c) { return isHorizontalSpace(c) || isNewline(c); }

std::string_view trim(std::string_view utf8, bool (*drop)(char32_t)) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    std::size_t next = begin;
    if (!drop(decode(utf8, next))) break;
    begin = next;
  }
  // The end is found by reading forward: it moves past each kept code point, so dropped ones in
  // the middle stay and trailing ones fall off. For " a b " begin is 1 and end is 4.
  std::size_t end = begin;
  for (std::size_t i = begin; i < utf8.size();) {
    if (!drop(decode(utf8, i))) end = i;
  }
  return utf8.substr(begin, end - begin);
}

}  // namespace vesk::UnicodeText
